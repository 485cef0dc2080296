#pragma once
// The storage error and the failures of the SQLite access layer under it.
//
// Every access layer call answers a SqliteError; every storage function
// answers a DbError. A DbError made from a SqliteError applies the one
// conversion rule of the storage layer: any constraint failure of the engine
// becomes Duplicate, everything else stays a SQLite failure. That
// constructor is explicit but direct, so QV_TRY passes a SqliteError on from
// a function that answers DbError.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvane {

// SQLite's fundamental storage classes, as a column value reports them.
enum class ValueKind : std::uint8_t { Null, Integer, Real, Text, Blob };

// "Null", "Integer", "Real", "Text" or "Blob".
std::string_view value_kind_name(ValueKind kind);

// A failure of the SQLite engine or of our access layer over it.
struct SqliteError {
  enum class Kind : std::uint8_t {
    Engine,             // the engine answered an error result code
    NoRow,              // a read of exactly one row found none
    InvalidColumnType,  // a column holds a storage class the read does not accept
    OutOfRange,         // an integer column does not fit the field it is read into
    InvalidUtf8,        // a text column is not valid UTF-8
    Conversion,         // a column value did not convert (a JSON column, say)
    ParameterCount,     // the parameters given do not match the statement's
    InvalidPath,        // a file name SQLite cannot be given
  };

  Kind kind = Kind::Engine;
  // Only for Engine: SQLite's extended result code; its low byte is the
  // primary code.
  int extended_code = 0;
  // Index of the column or parameter concerned, -1 when none.
  int index = -1;
  // The display text: SQLite's own message for Engine, ours otherwise.
  std::string message;
  // Only for a failed commit (COMMIT, or the RELEASE of an outermost
  // savepoint): the engine gave an I/O error and ended the transaction
  // after the commit record had been written to the log, so whether the
  // change is stored is known only when the database is opened again. A
  // commit that failed before its record was written is a plain failure.
  bool commit_outcome_unknown = false;

  int primary_code() const { return extended_code & 0xff; }
  bool is_constraint() const;

  // Named constructors; the texts they make are the ones the page may see
  // inside "sqlite error: {}".
  static SqliteError engine(int extended_code, std::string_view message);
  static SqliteError no_row();
  static SqliteError invalid_column_type(int index, std::string_view column, ValueKind found);
  static SqliteError out_of_range(int index, std::string_view column, std::int64_t value);
  static SqliteError invalid_utf8(int index, std::string_view column);
  static SqliteError conversion(int index, ValueKind from, std::string_view reason);
  static SqliteError parameter_count(int given, int needed);
  static SqliteError invalid_path(std::string_view reason);

  // "Engine(code 19, extended 2067: <message>)" and so on; for logs only.
  std::string debug_text() const;
};

template <class T>
using SqlResult = Result<T, SqliteError>;

// The error of every storage operation.
class DbError {
 public:
  // NewerSchema: the file was written by a later build, whose schema this
  // one does not know; it is refused before anything is written to it.
  enum class Kind : std::uint8_t { Sqlite, Json, NotFound, NotDraft, TypeInUse, Duplicate, Refused, NewerSchema };

  // The conversion rule: a constraint failure becomes Duplicate and its
  // SQLite failure is dropped; any other failure stays as Sqlite.
  explicit DbError(SqliteError e);

  static DbError sqlite(SqliteError e) { return DbError(std::move(e)); }
  static DbError json(std::string message);
  static DbError not_found() { return DbError(Kind::NotFound); }
  static DbError not_draft() { return DbError(Kind::NotDraft); }
  static DbError type_in_use() { return DbError(Kind::TypeInUse); }
  static DbError duplicate() { return DbError(Kind::Duplicate); }
  // A write the stored rows cannot take, for a reason the user can mend
  // (a document type's counter at its maximum): "refused: {reason}".
  static DbError refused(std::string reason);
  static DbError newer_schema(std::int64_t found, std::int64_t supported);

  Kind kind() const { return kind_; }
  // Whether the engine failed or a stored JSON value did not read or write
  // (Sqlite, Json), as opposed to a refusal of what was asked.
  bool storage_failure() const { return kind_ == Kind::Sqlite || kind_ == Kind::Json; }
  // The SQLite failure for Sqlite, nullptr otherwise.
  const SqliteError* sqlite_error() const { return kind_ == Kind::Sqlite ? &sqlite_ : nullptr; }
  // The JSON error's text for Json, empty otherwise.
  const std::string& json_message() const { return json_; }

  // The display text: "sqlite error: {}", "json error: {}", "not found",
  // "refused: not a draft", "refused: type is in use by a non-draft
  // document", "refused: duplicate", "refused: {reason}", or for NewerSchema
  // the one line that names both versions and says nothing was changed.
  std::string text() const;
  // The variant's name, with the carried error in parentheses for Sqlite,
  // Json and Refused: "NotFound", "Sqlite(Engine(...))", "Json(...)".
  std::string debug_text() const;

 private:
  explicit DbError(Kind k) : kind_(k) {}

  Kind kind_ = Kind::Sqlite;
  SqliteError sqlite_;
  std::string json_;
  std::string reason_;  // Refused only
  // NewerSchema: the version found in the file and the highest this build
  // reads.
  std::int64_t found_version_ = 0;
  std::int64_t supported_version_ = 0;
};

template <class T>
using DbResult = Result<T, DbError>;

}  // namespace quorvane
