/*
 * Builds and parses file names as plain string work, without touching the disk. The document
 * temporaries come as a pair, one function writing the name and the other recovering the id, and
 * both rest on the same test for a plain id, so a change to that test or to the suffixes affects
 * both directions. The removal check must keep telling report and atomic-write leftovers apart
 * from those document names.
 */
#include "pdfstore/file_names.h"

#include <charconv>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "util/hex.h"
#include "util/uuid.h"

namespace quorvane {

namespace {

constexpr std::string_view kPdfTemporarySuffix = ".pdf.partial";
constexpr std::string_view kHexIdMark = "=";
constexpr std::string_view kReportTemporaryPrefix = ".report-";
constexpr std::string_view kPartialSuffix = ".partial";
// What Files::write_atomic names its own temporary while it writes.
constexpr std::string_view kAtomicTemporaryPrefix = ".qv-";
constexpr std::string_view kAtomicTemporarySuffix = ".part";

// Neither "=" nor "." passes, so a plain id can't be mistaken for the hex form or end the name
// early.
bool plain_id(std::string_view id) {
  if (id.empty() || id.size() > 200) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string numbered_file_name(std::string_view stem, int n, std::string_view extension) {
  std::string name(stem);
  if (n != 1) name.append(" (").append(std::to_string(n)).append(")");
  name.append(extension);
  return name;
}

// Only ".pdf" is stripped, so "A (2).csv" stays whole with counter 1. A stem that itself ends in a
// counter is split too: "A (2)" written with n = 1 reads back as "A" and 2.
NumberedName split_numbered_file_name(std::string_view file_name) {
  std::string_view stem = file_name;
  if (stem.ends_with(kPdfExtension)) stem.remove_suffix(kPdfExtension.size());
  if (stem.ends_with(")")) {
    const std::size_t open = stem.rfind(" (");
    if (open != std::string_view::npos) {
      // The 3 is " (" plus ")": for "A (12)", open is 1 and the length 6 - 1 - 3 = 2, giving "12".
      const std::string_view digits = stem.substr(open + 2, stem.size() - open - 3);
      int n = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The number must fill the brackets: "(2x)", "(02)", "(1)" and a value too large for int all
      // stay in the stem.
      if (ec == std::errc() && end == digits.data() + digits.size() && n >= 2 && !digits.starts_with("0")) {
        return {std::string(stem.substr(0, open)), n};
      }
    }
  }
  return {std::string(stem), 1};
}

std::string pdf_temporary_name(std::string_view document_id) {
  std::string name(".");
  if (plain_id(document_id)) {
    name.append(document_id);
  } else {
    // For example, "a/b" becomes ".=612f62.pdf.partial".
    name.append(kHexIdMark);
    append_hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(document_id.data()),
                               document_id.size()),
                     name);
  }
  name.append(kPdfTemporarySuffix);
  return name;
}

std::optional<std::string> document_id_of_temporary(std::string_view file_name) {
  if (!file_name.starts_with(".") || !file_name.ends_with(kPdfTemporarySuffix)) return std::nullopt;
  // For the bare name ".pdf.partial" the length wraps round to npos, and the middle "pdf.partial"
  // is then refused below.
  std::string_view middle = file_name.substr(1, file_name.size() - 1 - kPdfTemporarySuffix.size());
  if (plain_id(middle)) return std::string(middle);
  if (!middle.starts_with(kHexIdMark)) return std::nullopt;
  middle.remove_prefix(kHexIdMark.size());
  if (middle.empty()) return std::nullopt;
  // Only the lower-case spelling this file writes: one id, one name.
  const std::optional<std::vector<std::uint8_t>> bytes = decode_hex(middle, HexCase::lower_only);
  if (!bytes) return std::nullopt;
  std::string id(bytes->begin(), bytes->end());
  // A plain id is never written in hex: such a name is not ours.
  if (plain_id(id)) return std::nullopt;
  return id;
}

std::string report_temporary_name() {
  std::string name(kReportTemporaryPrefix);
  name.append(new_uuid_v4()).append(kPartialSuffix);
  return name;
}

bool removable_temporary(std::string_view name) {
  // A document with the id "report-1" has the temporary ".report-1.pdf.partial", which matches
  // both the prefix and ".partial"; the third test keeps it from being removed.
  return (name.starts_with(kReportTemporaryPrefix) && name.ends_with(kPartialSuffix) &&
          !name.ends_with(kPdfTemporarySuffix)) ||
         (name.starts_with(kAtomicTemporaryPrefix) && name.ends_with(kAtomicTemporarySuffix));
}

}  // namespace quorvane
