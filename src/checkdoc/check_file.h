#pragma once
// Checking a PDF file someone was sent: is it, byte for byte, a PDF issued
// here, or a changed copy of one (found by the check reference it carries),
// or neither? The file is read before the database lock is taken; the
// digest, the reference search and both lookups run under it. The check
// reads only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/check_result.h"
#include "platform/files.h"
#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

// No document issued here is larger; a file of exactly this size is read.
inline constexpr std::size_t kMaxCheckedPdfBytes = 104'857'600;

// The name a message gives the file: the last component of `path` (invalid
// UTF-8 replaced by U+FFFD), or "the file" when it has none (a root, "..").
std::string checked_file_name(const std::filesystem::path& path);

// Why a file sent for checking was refused: the whole sentence the user
// reads, which names the file and what to do instead.
using CheckFileError = TextError<struct CheckFileErrorTag>;

// The bytes of the PDF at `path`, or the sentence the user reads: the file
// could not be read (a missing file, no access, and anything that is not a
// regular file, which is never opened in a way that could block), is larger
// than 100 MB, or does not begin with "%PDF". At most kMaxCheckedPdfBytes + 1
// bytes are ever read. Any thread; touches only the file.
Result<std::vector<std::uint8_t>, CheckFileError> read_pdf_for_check(platform::Files& files,
                                                                     const std::filesystem::path& path);

// A check reference as found in a file: the profile id and the number text.
struct FoundCheckRef {
  std::string profile_id;
  std::string number_text;
  bool operator==(const FoundCheckRef&) const = default;
};

// The token after a reference marker: the bytes A-Z, a-z, 0-9, "-", ":" and
// "_" up to the first other byte or the end.
std::string_view take_check_ref_token(std::span<const std::uint8_t> after_marker);

// The first well-formed check reference in `bytes`, in file order: a marker
// whose token is "{profile id}:{number as hex}" with both parts non-empty,
// the hex even in length and decoding to UTF-8. A malformed occurrence is
// skipped and the search goes on after its marker. One linear pass.
std::optional<FoundCheckRef> find_check_ref_in_pdf(std::span<const std::uint8_t> bytes);

// `bytes` without any zero byte.
std::vector<std::uint8_t> strip_nul_bytes(std::span<const std::uint8_t> bytes);

// find_check_ref_in_pdf on the bytes, then, only when that finds nothing,
// on a copy without zero bytes (a reference written as UTF-16).
std::optional<FoundCheckRef> extract_check_ref(std::span<const std::uint8_t> bytes);
// The same without a copy: the second search runs on `bytes` with their
// zero bytes removed in place, so a large file is never held twice.
std::optional<FoundCheckRef> extract_check_ref_in_place(std::vector<std::uint8_t>& bytes);

// The verdict on a file's bytes: "issued" when its digest is that of a
// stored non-draft PDF, "different" when it carries a reference to a
// non-draft document, "not_issued" when its reference names no such
// document, and "unidentified" when it carries no well-formed reference.
// Storage failures end the check.
// The bytes are taken whole: the search without zero bytes removes them in
// place rather than copying up to 100 MB. The caller holds the database
// lock.
DbResult<FileCheckResult> check_document_file_body(Connection& db, std::vector<std::uint8_t> bytes);

}  // namespace quorvane
