/*
 * Compares an issued PDF's database copy and disk file with the recorded digest, and writes the
 * file again from the database copy. Both operations look up the document first, then its PDF, and
 * turn each failure into a StoredPdfError. Verifying reports damage as part of its result, so a
 * changed or missing file is no error there.
 */
#include "checkdoc/stored_pdf.h"

#include <array>

#include "checkdoc/check_file.h"
#include "db/documents.h"
#include "money/decimal.h"
#include "util/ascii.h"
#include "util/sha256.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

bool digests_equal(std::string_view actual, std::string_view expected) {
  return ascii_equal_ignoring_case(actual, trim_unicode_space(expected));
}

// The file's state against `expected`, its bytes hashed as they stream by.
OnDiskState hash_file(platform::Files& files, const fs::path& path, std::string_view expected) {
  Sha256 hash;
  auto read = files.read_stream(path, [&](std::span<const std::uint8_t> piece) { hash.update(piece); });
  // Any failed read counts as missing, not only an absent file.
  if (!read) return OnDiskState::missing;
  if (read->kind != platform::BoundedRead::Kind::Read) return OnDiskState::differs;
  return digests_equal(digest_hex(hash.finish()), expected) ? OnDiskState::matches : OnDiskState::differs;
}

}  // namespace

StoredPdfResult<IssuedPdfCheck> verify_issued_pdf_files(Connection& db, platform::Files& files,
                                                        std::string_view document_id) {
  auto doc = select_document_by_id(db, document_id);
  if (!doc) return unexpected(StoredPdfError::db(doc.error()));
  auto pdf = select_document_pdf(db, document_id);
  if (!pdf) return unexpected(StoredPdfError::db(pdf.error()));
  if (!*pdf) return unexpected(StoredPdfError::not_issued());
  auto recorded = select_document_pdf_sha256(db, document_id);
  if (!recorded) return unexpected(StoredPdfError::db(recorded.error()));

  const std::string actual = sha256_hex((*pdf)->bytes);
  // Without a recorded digest the stored bytes serve as the measure: the record then counts as
  // intact, and the file is compared with those bytes.
  const std::string expected = recorded->value_or(actual);
  IssuedPdfCheck check;
  check.path = (*pdf)->path;
  check.number_text = doc->number_text.value_or(std::string());
  check.record_intact = digests_equal(actual, expected);
  // Measured against the recorded digest, not the stored bytes, so the file can match even when
  // the record is damaged.
  check.on_disk = hash_file(files, fs::path((*pdf)->path), expected);
  return check;
}

StoredPdfResult<std::string> restore_pdf_from_record(Connection& db, platform::Files& files,
                                                     std::string_view document_id) {
  auto doc = select_document_by_id(db, document_id);
  if (!doc) return unexpected(StoredPdfError::db(doc.error()));
  // Tested before the PDF is looked up, so a duplicate without stored bytes is still refused as a
  // duplicate.
  if (doc->duplicate_flag) return unexpected(StoredPdfError::imported_duplicate());
  auto pdf = select_document_pdf(db, document_id);
  if (!pdf) return unexpected(StoredPdfError::db(pdf.error()));
  if (!*pdf) return unexpected(StoredPdfError::not_issued());

  const fs::path path((*pdf)->path);
  // A bare file name has no parent folder to create.
  if (path.has_parent_path()) {
    auto made = files.create_folders(path.parent_path());
    if (!made) return unexpected(StoredPdfError::io(made.error()));
  }
  // A rename replaces any entry but a folder; an empty folder at the path
  // gives way, a folder with something in it stays and the error is answered.
  auto there = files.stat(path);
  // A failed stat is passed over here; if the path cannot be written, write_atomic reports it.
  if (there && *there && (**there).kind == platform::FileKind::Directory) {
    auto removed = files.remove(path);
    if (!removed) return unexpected(StoredPdfError::io(removed.error()));
  }
  auto written = files.write_atomic(path, (*pdf)->bytes);
  if (!written) return unexpected(StoredPdfError::io(written.error()));
  return (*pdf)->path;
}

}  // namespace quorvane
