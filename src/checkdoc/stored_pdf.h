#pragma once
// The stored PDF of an issued document is kept twice: its bytes (with their
// SHA-256) in the document's row, and a file at the path recorded beside
// them. These functions check the two against each other and write the file
// again from the row. Neither changes the database.
//
// Both run on the caller's connection, held under the database lock for the
// whole call, file work included; neither can block on what it finds at the
// recorded path (a FIFO or a device is never opened for reading).

#include <filesystem>
#include <optional>
#include <string>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/check_result.h"
#include "platform/files.h"
#include "util/result.h"

namespace quorvane {

// Why a stored-PDF operation failed; text() is what the user reads.
class StoredPdfError {
 public:
  enum class Kind : std::uint8_t {
    Db,                 // a storage failure; NotFound for an unknown id
    NotIssued,          // a draft, or no stored bytes or path
    ImportedDuplicate,  // read-only
    Io,                 // the folder or the file could not be written
  };

  static StoredPdfError db(DbError e) {
    StoredPdfError r(Kind::Db);
    r.db_ = std::move(e);
    return r;
  }
  static StoredPdfError not_issued() { return StoredPdfError(Kind::NotIssued); }
  static StoredPdfError imported_duplicate() { return StoredPdfError(Kind::ImportedDuplicate); }
  static StoredPdfError io(platform::FileError e) {
    StoredPdfError r(Kind::Io);
    r.file_ = std::move(e);
    return r;
  }

  Kind kind() const { return kind_; }
  // For Db: the storage error.
  const DbError* db_error() const { return db_ ? &*db_ : nullptr; }
  // For Io: the file error.
  const platform::FileError* file_error() const { return file_ ? &*file_ : nullptr; }

 private:
  explicit StoredPdfError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::optional<DbError> db_;
  std::optional<platform::FileError> file_;
};

template <class T>
using StoredPdfResult = Result<T, StoredPdfError>;

// Whether the stored bytes still have their recorded digest (a document
// without one counts as intact) and whether the file at the recorded path
// has it: "missing" when the file cannot be read, "differs" when it is no
// regular file or its bytes differ. Digests compare with surrounding white
// space trimmed and ASCII case ignored. The file is hashed as a stream.
StoredPdfResult<IssuedPdfCheck> verify_issued_pdf_files(Connection& db, platform::Files& files,
                                                        std::string_view document_id);

// Writes the stored bytes to the recorded path, creating missing folders,
// and answers the path. The bytes go to a temporary file in the same folder
// that is renamed over the path, so the path holds the old file or the whole
// stored PDF, never a half; whatever stands at the path (a changed file, a
// FIFO, an empty folder) is replaced. Refused for imported duplicates
// (tested first) and for documents without a stored PDF.
StoredPdfResult<std::string> restore_pdf_from_record(Connection& db, platform::Files& files,
                                                     std::string_view document_id);

}  // namespace quorvane
