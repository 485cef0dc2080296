/*
 * Judges a PDF by its bytes, first by digest and then by the reference written inside it.
 * read_pdf_for_check loads the file within a size limit, and check_document_file_body takes those
 * bytes over and looks their SHA-256 up among the issued documents. Only when that finds nothing
 * are the bytes searched for a marker, whose token names a profile and a number for a second
 * lookup. The digest has to come before the search, because the search may delete zero bytes from
 * the same buffer.
 */
#include "checkdoc/check_file.h"

#include <algorithm>
#include <array>

#include "checkdoc/check_typed.h"
#include "db/queries.h"
#include "util/hex.h"
#include "util/sha256.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Must stay equal to kCheckRefPrefix in check_code.h, or references written by format_check_ref
// are no longer found.
constexpr std::string_view kMarker = "quorvane-ref:";

// `bytes` as UTF-8 text, each byte that starts no valid sequence replaced
// by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 upwards start no sequence and leave len at 0. min is
    // the smallest code point that needs this length.
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    bool ok = len != 0 && i + len <= bytes.size();
    std::uint32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the end of Unicode. E0 80 AF, for
    // example, decodes to 0x2F, which is below the minimum of 0x800 for three bytes.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only the one bad byte is passed over, so what follows a broken lead byte is kept: E2 41
      // becomes U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

bool is_token_byte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
         c == '_';
}

// A replaced byte grows from one byte to three, so the text comes back unchanged only when nothing
// was replaced. A genuine U+FFFD in the input passes.
bool valid_utf8(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf8_lossy(text) == text;
}

std::optional<FoundCheckRef> read_token(std::string_view token) {
  // The first colon ends the profile id, so an id must not contain one. "p1:2D37" gives profile
  // "p1" and number "-7".
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view hex = token.substr(colon + 1);
  // format_check_ref writes an empty hex part for a document without a number; such a reference
  // names nothing that could be looked up.
  if (hex.empty()) return std::nullopt;
  auto number = decode_hex(hex);
  if (!number || !valid_utf8(*number)) return std::nullopt;
  return FoundCheckRef{std::string(token.substr(0, colon)), std::string(number->begin(), number->end())};
}

Result<std::vector<std::uint8_t>, CheckFileError> unreadable(const fs::path& path, std::string_view why) {
  return unexpected(
      CheckFileError(checked_file_name(path) + " could not be read (" + std::string(why) +
                     "). Check that the file still exists and is not open in another program, then try again."));
}

}  // namespace

std::string checked_file_name(const fs::path& path) {
  std::string last;
  for (const fs::path& part : path) {
    const std::string p = part.string();
    // A trailing slash yields an empty last part, so "a/b.pdf/" is still named "b.pdf".
    if (p.empty() || p == ".") continue;
    last = p;
  }
  if (last.empty() || last == ".." || last == "/") return "the file";
  return utf8_lossy(last);
}

Result<std::vector<std::uint8_t>, CheckFileError> read_pdf_for_check(platform::Files& files, const fs::path& path) {
  auto read = files.read_bounded(path, kMaxCheckedPdfBytes);
  if (!read) return unreadable(path, read.error().text());
  switch (read->kind) {
    case platform::BoundedRead::Kind::NotRegular: return unreadable(path, "not a regular file");
    case platform::BoundedRead::Kind::TooLarge:
      return unexpected(CheckFileError(checked_file_name(path) +
                                       " is larger than 100 MB, which no document issued here can be. Choose the "
                                       "PDF itself, not a folder export or an archive."));
    case platform::BoundedRead::Kind::Read: break;
  }
  static constexpr std::array<std::uint8_t, 4> kMagic{'%', 'P', 'D', 'F'};
  // The size is tested first, since std::equal would read past the end of a file shorter than four
  // bytes.
  if (read->bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), read->bytes.begin())) {
    return unexpected(CheckFileError(checked_file_name(path) +
                                     " is not a PDF (it does not start with %PDF). Choose the PDF file you were "
                                     "sent, not a picture, a scan or a zip."));
  }
  // The bytes are a member of the result, so without the move they would be copied.
  return std::move(read->bytes);
}

// The view points into the caller's bytes and is valid only as long as they are.
std::string_view take_check_ref_token(std::span<const std::uint8_t> after_marker) {
  std::size_t n = 0;
  while (n < after_marker.size() && is_token_byte(after_marker[n])) ++n;
  return {reinterpret_cast<const char*>(after_marker.data()), n};
}

std::optional<FoundCheckRef> find_check_ref_in_pdf(std::span<const std::uint8_t> bytes) {
  const auto* marker = reinterpret_cast<const std::uint8_t*>(kMarker.data());
  auto from = bytes.begin();
  for (;;) {
    const auto at = std::search(from, bytes.end(), marker, marker + kMarker.size());
    if (at == bytes.end()) return std::nullopt;
    const auto after = at + static_cast<std::ptrdiff_t>(kMarker.size());
    const auto offset = static_cast<std::size_t>(after - bytes.begin());
    if (auto found = read_token(take_check_ref_token(bytes.subspan(offset)))) return found;
    // Resumes right after the marker, not after its token, because a token may itself contain a
    // marker. In "quorvane-ref:quorvane-ref:p1:31" the first token is malformed, and the second
    // marker still yields profile "p1" and number "1".
    from = after;
  }
}

std::vector<std::uint8_t> strip_nul_bytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  for (const std::uint8_t b : bytes) {
    if (b != 0) out.push_back(b);
  }
  return out;
}

std::optional<FoundCheckRef> extract_check_ref(std::span<const std::uint8_t> bytes) {
  if (auto found = find_check_ref_in_pdf(bytes)) return found;
  // In UTF-16 each ASCII character carries a zero byte, which keeps the marker from matching; with
  // the zeros gone its letters stand side by side. The result owns its strings, so this copy may
  // be freed on return.
  const std::vector<std::uint8_t> narrow = strip_nul_bytes(bytes);
  return find_check_ref_in_pdf(narrow);
}

std::optional<FoundCheckRef> extract_check_ref_in_place(std::vector<std::uint8_t>& bytes) {
  if (auto found = find_check_ref_in_pdf(bytes)) return found;
  // After this the buffer is no longer the file's content, so nothing that depends on the exact
  // bytes may run later. It stays untouched when the first search succeeds.
  bytes.erase(std::remove(bytes.begin(), bytes.end(), std::uint8_t{0}), bytes.end());
  return find_check_ref_in_pdf(bytes);
}

DbResult<FileCheckResult> check_document_file_body(Connection& db, std::vector<std::uint8_t> bytes) {
  // Taken over the untouched bytes; after the reference search the digest could belong to a
  // shortened buffer.
  const std::string digest = sha256_hex(bytes);
  {
    QV_ASSIGN_OR_RETURN(Statement stmt,
                        db.prepare(std::string(kCheckCandidateSelect) + std::string(row_sql::kCheckedByDigest)));
    QV_ASSIGN_OR_RETURN(const std::optional<CheckedDocument> found,
                        query_checked_document_row(stmt, map_check_candidate_row, digest));
    if (found) return FileCheckResult::issued(*found);
  }
  const std::optional<FoundCheckRef> ref = extract_check_ref_in_place(bytes);
  // Without a reference the file cannot be told from its contents: another
  // program may have written it anew from a genuine document.
  if (!ref) return FileCheckResult::unidentified();
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kCheckCandidateSelect) + std::string(row_sql::kCheckedByNumber)));
  QV_ASSIGN_OR_RETURN(const std::optional<CheckedDocument> named,
                      query_checked_document_row(stmt, map_check_candidate_row, ref->profile_id, ref->number_text));
  // The digest lookup has already failed here, so a document found by profile and number means
  // that the file's bytes are not the ones stored for it.
  if (named) return FileCheckResult::different(*named);
  return FileCheckResult::not_issued();
}

}  // namespace quorvane
