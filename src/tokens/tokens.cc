#include "tokens/tokens.h"

#include "tokens/block_fields.h"


namespace quorvane {

namespace {

using band::LineBreak;
using band::Literal;
using band::Logo;
using band::Page;
using band::PageCount;
using band::Value;

using Field = std::optional<std::string> TokenContext::*;
using RequiredField = std::string TokenContext::*;

// How each body token is resolved, in the order of TOKENS. Keeping the two
// tables parallel lets the compiler prove (below) that every body token has a
// resolution.
struct Resolution {
  std::string_view name;
  enum class Kind { logo, page, page_count, required, optional } kind;
  RequiredField required = nullptr;
  Field optional = nullptr;
};

using K = Resolution::Kind;
constexpr std::array<Resolution, 29> kResolutions{{
    {"display_name", K::required, &TokenContext::display_name},
    {"legal_name", K::optional, nullptr, &TokenContext::legal_name},
    {"trading_name", K::optional, nullptr, &TokenContext::trading_name},
    {"logo", K::logo},
    {"address", K::optional, nullptr, &TokenContext::address},
    {"phone", K::optional, nullptr, &TokenContext::phone},
    {"email", K::optional, nullptr, &TokenContext::email},
    {"website", K::optional, nullptr, &TokenContext::website},
    {"tax_id", K::optional, nullptr, &TokenContext::tax_id},
    {"tax_id_label", K::optional, nullptr, &TokenContext::tax_id_label},
    {"second_id", K::optional, nullptr, &TokenContext::second_id},
    {"second_id_label", K::optional, nullptr, &TokenContext::second_id_label},
    {"payment_note", K::optional, nullptr, &TokenContext::payment_note},
    {"doc_title", K::required, &TokenContext::doc_title},
    {"doc_number", K::optional, nullptr, &TokenContext::doc_number},
    {"issue_date", K::required, &TokenContext::issue_date},
    {"supply_date", K::optional, nullptr, &TokenContext::supply_date},
    {"due_date", K::optional, nullptr, &TokenContext::due_date},
    {"valid_until", K::optional, nullptr, &TokenContext::valid_until},
    {"currency", K::required, &TokenContext::currency},
    {"reference", K::optional, nullptr, &TokenContext::reference},
    {"notes", K::optional, nullptr, &TokenContext::notes},
    {"page", K::page},
    {"page_count", K::page_count},
    {"party_name", K::required, &TokenContext::party_name},
    {"party_address", K::optional, nullptr, &TokenContext::party_address},
    {"party_tax_id", K::optional, nullptr, &TokenContext::party_tax_id},
    {"party_email", K::optional, nullptr, &TokenContext::party_email},
    {"party_phone", K::optional, nullptr, &TokenContext::party_phone},
}};

constexpr bool every_body_token_resolves() {
  std::size_t body = 0;
  for (const auto& token : TOKENS) {
    if (token.prefix_only) continue;
    if (body >= kResolutions.size() || kResolutions[body].name != token.name) return false;
    ++body;
  }
  return body == kResolutions.size();
}
static_assert(every_body_token_resolves(),
              "every body token needs a resolution, in the order of the token table");

bool is_token_name_byte(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// Cuts `text` at "\n": a piece of kind P per non-empty line, LineBreak between
// lines.
template <class P>
void append_lines(std::vector<BandPiece>& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    const auto line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) out.emplace_back(std::in_place_type<P>, P{std::string(line)});
    if (end == std::string_view::npos) break;
    out.emplace_back(std::in_place_type<LineBreak>);
    start = end + 1;
  }
}

void append_token(std::vector<BandPiece>& out, std::string_view name, const TokenContext& context) {
  for (const auto& r : kResolutions) {
    if (r.name != name) continue;
    switch (r.kind) {
      case K::logo: out.emplace_back(std::in_place_type<Logo>); return;
      case K::page: out.emplace_back(std::in_place_type<Page>); return;
      case K::page_count: out.emplace_back(std::in_place_type<PageCount>); return;
      case K::required: append_lines<Value>(out, context.*r.required); return;
      case K::optional:
        if (const auto& value = context.*r.optional) append_lines<Value>(out, *value);
        return;
    }
  }
}

}  // namespace

std::optional<std::string_view> token_text(std::string_view name, const TokenContext& context) {
  for (const auto& r : kResolutions) {
    if (r.name != name) continue;
    if (r.kind == K::required) {
      const std::string& value = context.*r.required;
      if (value.empty()) return std::nullopt;
      return std::string_view(value);
    }
    if (r.kind == K::optional) {
      const auto& value = context.*r.optional;
      if (!value) return std::nullopt;
      return std::string_view(*value);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_known_body_token(std::string_view name) {
  for (const auto& token : TOKENS) {
    if (token.name == name) return !token.prefix_only;
  }
  return false;
}

std::vector<BandPiece> split_token_value_lines(std::string_view value) {
  std::vector<BandPiece> out;
  append_lines<Value>(out, value);
  return out;
}

std::vector<BandPiece> resolve_token(std::string_view name, const TokenContext& context) {
  std::vector<BandPiece> out;
  append_token(out, name, context);
  return out;
}

// Works on bytes: the syntax is ASCII, and a UTF-8 lead or continuation byte
// never equals "{", "}" or a name byte, so the pieces are the same as for a
// walk over characters.
std::vector<BandPiece> resolve_tokens(std::string_view text, const TokenContext& context) {
  std::vector<BandPiece> out;
  std::string pending;
  const auto flush = [&] {
    if (!pending.empty()) append_lines<Literal>(out, pending);
    pending.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const bool opens = text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{';
    const auto close = opens ? text.find("}}", i + 2) : std::string_view::npos;
    if (close == std::string_view::npos) {
      pending.push_back(text[i]);
      ++i;
      continue;
    }
    const auto name = text.substr(i + 2, close - i - 2);
    bool valid = !name.empty();
    for (char c : name) valid = valid && is_token_name_byte(c);
    if (valid && is_known_body_token(name)) {
      flush();
      append_token(out, name, context);
    } else {
      pending.append(text.substr(i, close + 2 - i));
    }
    i = close + 2;
  }
  flush();
  return out;
}

std::string resolve_prefix(std::string_view prefix, std::string_view issue_date) {
  bool has_year = issue_date.size() >= 4;
  for (std::size_t k = 0; has_year && k < 4; ++k) {
    has_year = issue_date[k] >= '0' && issue_date[k] <= '9';
  }
  const std::string_view year4 = has_year ? issue_date.substr(0, 4) : std::string_view("0000");
  const std::string_view year2 = year4.substr(2);

  const auto replace_all = [](std::string_view in, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
      const auto at = in.find(from, start);
      if (at == std::string_view::npos) break;
      out.append(in.substr(start, at - start));
      out.append(to);
      start = at + from.size();
    }
    out.append(in.substr(start));
    return out;
  };
  return replace_all(replace_all(prefix, "{{yyyy}}", year4), "{{yy}}", year2);
}

}  // namespace quorvane
