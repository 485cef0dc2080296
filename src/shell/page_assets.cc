/*
 * Answers a page request by normalising its path, trying up to four table names in turn and
 * decompressing the first one that loads. When the file found is HTML and a policy is given, the
 * policy text is parsed into directives, extended with the table's digests and joined again. The
 * helpers pass plain values along this path and only read the table.
 */
#include "shell/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/hex.h"
#include "util/utf8.h"

namespace quorvane {
namespace {

// "%XX" becomes its byte; a "%" that starts no escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: in "a%4" the percent sign at index 1 fails 3 < 3 and is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the percent sign. The output is not
        // decoded again, so "%2541" ends as "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Malformed UTF-8 sequences become U+FFFD, one for each byte that starts none.
std::string replace_malformed_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8_char(text, pos);
    if (c.valid) {
      out.append(text.substr(pos, c.size));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += c.size;
  }
  return out;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// The whole stream decompressed, or nullopt when it is not one complete,
// well-formed brotli stream.
std::optional<std::string> decompress(std::string_view stream) {
  // The owner frees the decoder on each of the return paths below.
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::uint8_t buffer[16384];
  for (;;) {
    // The output window is reset each round, so the buffer size less available_out is what this
    // round produced. The input position lives outside the loop and carries over.
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is not what the
      // generator wrote.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or input that ends before the stream does.
    return std::nullopt;
  }
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view content_type_of(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  return "application/octet-stream";
}

bool is_policy_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> split_sources(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_policy_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_policy_space(text[i])) ++i;
    // Trailing spaces leave i equal to start, and no empty token is stored.
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // For "a;b" the pieces start at 0 and 2; start then becomes 4, past the size of 3, and the loop
  // ends.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> tokens = split_sources(policy.substr(start, end - start));
    // Empty pieces, as after a closing semicolon, are dropped.
    if (!tokens.empty()) {
      Directive d{.name = std::move(tokens.front()), .sources = {}};
      d.sources.assign(std::make_move_iterator(tokens.begin() + 1),
                       std::make_move_iterator(tokens.end()));
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

// Without digests the policy stays untouched, and no directive is created. A new directive would
// no longer fall back to default-src, so it gets 'self' to keep the page's own files admitted. If
// a name occurs twice, the first directive receives the digests.
void add_digests(std::vector<Directive>& directives, std::string_view name,
                 const std::vector<std::string_view>& digests) {
  if (digests.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back(Directive{.name = std::string(name), .sources = {}});
    // push_back may move the elements, so the iterator is taken afresh.
    it = directives.end() - 1;
  }
  if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
    it->sources.insert(it->sources.begin(), "'self'");
  it->sources.insert(it->sources.end(), digests.begin(), digests.end());
}

}  // namespace

const AssetEntry* PageAssetTable::find(std::string_view path) const {
  const auto it = std::lower_bound(
      assets.begin(), assets.end(), path,
      [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  // The search yields the first entry not below path, which may be a mere neighbour, so equality
  // is checked as well.
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<ServedPageAsset> serve_page_asset(const PageAssetTable& table,
                                                std::string_view path,
                                                std::optional<std::string_view> policy) {
  // Removes one slash at most, before decoding: "/records/" becomes "/records" and "/" becomes
  // empty, which selects the index below.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string wanted = replace_malformed_utf8(percent_decode(path));
  if (wanted.empty()) {
    wanted = "index.html";
  } else if (wanted.front() == '/') {
    wanted.erase(0, 1);
  }

  const auto load = [&](const std::string& name) -> std::optional<std::string> {
    // Table paths start with a slash, which was stripped from the wanted name and is put back
    // here.
    const AssetEntry* entry = table.find("/" + name);
    if (entry == nullptr) return std::nullopt;
    return decompress(entry->brotli);
  };

  std::optional<std::string> bytes;
  std::string found;
  // For "/records" the order is "records", "records.html", "records/index.html", "index.html". The
  // exact name comes first so that a real file wins over the fallback. An entry that fails to
  // decompress also passes on to the next candidate.
  for (const std::string& candidate :
       {wanted, wanted + ".html", wanted + "/index.html", std::string("index.html")}) {
    bytes = load(candidate);
    if (bytes) {
      found = candidate;
      break;
    }
  }
  if (!bytes) return std::nullopt;

  ServedPageAsset served{.bytes = std::move(*bytes), .content_type = content_type_of(found),
                         .policy = std::nullopt};
  // The test uses the file found, not the path requested, so the skeleton answering "/records"
  // gets a policy too.
  if (ends_with(found, ".html") && policy) {
    served.policy = complete_page_policy(table, *policy, "/" + found);
  }
  return served;
}

std::string complete_page_policy(const PageAssetTable& table, std::string_view policy,
                                 std::string_view html_path) {
  std::vector<Directive> directives = parse_policy(policy);

  // These views point into the table; add_digests copies their text into the directives.
  std::vector<std::string_view> scripts(table.script_digests.begin(), table.script_digests.end());
  std::vector<std::string_view> styles;
  for (const PageDigest& d : table.page_digests) {
    if (d.html_path != html_path) continue;
    (d.kind == InlineKind::Script ? scripts : styles).push_back(d.source);
  }
  add_digests(directives, "script-src", scripts);
  add_digests(directives, "style-src", styles);

  // Joining also evens out the spacing. With one script digest D, "default-src 'self'" becomes
  // "default-src 'self'; script-src 'self' D".
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace quorvane
