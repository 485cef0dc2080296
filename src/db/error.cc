/*
 * Builds the error values of the database layer and turns them into text. A SqliteError is made by
 * a factory that fixes its kind and composes its message at once, so the text functions later only
 * wrap that message. Converting it to a DbError sorts it: a constraint failure becomes Duplicate,
 * anything else is kept whole inside a Sqlite error. The other DbError factories fill just the
 * fields their kind needs, and both text functions choose what to read by kind.
 */
#include "db/error.h"

#include <sqlite3.h>

#include <string>

namespace quorvane {

// These names become part of the type and conversion messages below, so changing one changes those
// error texts.
std::string_view value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return "Null";
    case ValueKind::Integer: return "Integer";
    case ValueKind::Real: return "Real";
    case ValueKind::Text: return "Text";
    case ValueKind::Blob: return "Blob";
  }
  // Reached only when the value matches no enumerator, for instance after a cast from an integer.
  return "Unknown";
}

// The kind is tested first because only engine() sets a result code. Comparing the primary code
// catches the whole constraint family: a unique failure has extended code 2067, whose low byte is
// 19, SQLITE_CONSTRAINT.
bool SqliteError::is_constraint() const {
  return kind == Kind::Engine && primary_code() == SQLITE_CONSTRAINT;
}

// The message is copied into the error, so it stays readable after a later SQLite call overwrites
// the connection's error text.
SqliteError SqliteError::engine(int extended_code, std::string_view message) {
  SqliteError e;
  e.kind = Kind::Engine;
  e.extended_code = extended_code;
  // SQLite has a message for every code; an empty one is replaced by the
  // code's generic text so the page never sees a bare "sqlite error: ".
  e.message = message.empty() ? std::string(sqlite3_errstr(extended_code)) : std::string(message);
  return e;
}

SqliteError SqliteError::no_row() {
  SqliteError e;
  e.kind = Kind::NoRow;
  e.message = "Query returned no rows";
  return e;
}

// For index 2, column "status" and a NULL value the message reads "Invalid column type Null at
// index: 2, name: status".
SqliteError SqliteError::invalid_column_type(int index, std::string_view column, ValueKind found) {
  SqliteError e;
  e.kind = Kind::InvalidColumnType;
  e.index = index;
  e.message = "Invalid column type " + std::string(value_kind_name(found)) + " at index: " +
              std::to_string(index) + ", name: " + std::string(column);
  return e;
}

SqliteError SqliteError::out_of_range(int index, std::string_view column, std::int64_t value) {
  SqliteError e;
  e.kind = Kind::OutOfRange;
  e.index = index;
  e.message = "Integer " + std::to_string(value) + " out of range at index " +
              std::to_string(index) + ", name: " + std::string(column);
  return e;
}

SqliteError SqliteError::invalid_utf8(int index, std::string_view column) {
  SqliteError e;
  e.kind = Kind::InvalidUtf8;
  e.index = index;
  e.message = "Invalid UTF-8 text at index: " + std::to_string(index) + ", name: " + std::string(column);
  return e;
}

// Takes no column name, unlike the other column errors; the message identifies the column by index
// alone.
SqliteError SqliteError::conversion(int index, ValueKind from, std::string_view reason) {
  SqliteError e;
  e.kind = Kind::Conversion;
  e.index = index;
  e.message = "Conversion error from type " + std::string(value_kind_name(from)) + " at index: " +
              std::to_string(index) + ", " + std::string(reason);
  return e;
}

SqliteError SqliteError::parameter_count(int given, int needed) {
  SqliteError e;
  e.kind = Kind::ParameterCount;
  e.message = "Wrong number of parameters passed to query. Got " + std::to_string(given) +
              ", needed " + std::to_string(needed);
  return e;
}

SqliteError SqliteError::invalid_path(std::string_view reason) {
  SqliteError e;
  e.kind = Kind::InvalidPath;
  e.message = std::string(reason);
  return e;
}

// Engine errors show both codes, since the extended one tells apart failures that share a primary
// code; other kinds carry only their message.
std::string SqliteError::debug_text() const {
  switch (kind) {
    case Kind::Engine:
      return "Engine(code " + std::to_string(primary_code()) + ", extended " +
             std::to_string(extended_code) + ": " + message + ")";
    case Kind::NoRow: return "NoRow";
    case Kind::InvalidColumnType: return "InvalidColumnType(" + message + ")";
    case Kind::OutOfRange: return "OutOfRange(" + message + ")";
    case Kind::InvalidUtf8: return "InvalidUtf8(" + message + ")";
    case Kind::Conversion: return "Conversion(" + message + ")";
    case Kind::ParameterCount: return "ParameterCount(" + message + ")";
    case Kind::InvalidPath: return "InvalidPath(" + message + ")";
  }
  return message;
}

// For a constraint failure the SQLite message and codes are dropped, so a caller that needs to
// know which constraint failed must look at the SqliteError before converting it.
DbError::DbError(SqliteError e) {
  if (e.is_constraint()) {
    kind_ = Kind::Duplicate;
  } else {
    kind_ = Kind::Sqlite;
    sqlite_ = std::move(e);
  }
}

DbError DbError::json(std::string message) {
  DbError d(Kind::Json);
  d.json_ = std::move(message);
  return d;
}

DbError DbError::refused(std::string reason) {
  DbError d(Kind::Refused);
  d.reason_ = std::move(reason);
  return d;
}

DbError DbError::newer_schema(std::int64_t found, std::int64_t supported) {
  DbError d(Kind::NewerSchema);
  d.found_version_ = found;
  d.supported_version_ = supported;
  return d;
}

// The detail field read here must match the one the factory for that kind filled.
std::string DbError::text() const {
  switch (kind_) {
    case Kind::Sqlite: return "sqlite error: " + sqlite_.message;
    case Kind::Json: return "json error: " + json_;
    case Kind::NotFound: return "not found";
    case Kind::NotDraft: return "refused: not a draft";
    case Kind::TypeInUse: return "refused: type is in use by a non-draft document";
    case Kind::Duplicate: return "refused: duplicate";
    case Kind::Refused: return "refused: " + reason_;
    case Kind::NewerSchema:
      return "This data folder was last used by a newer Quorvane (schema version " + std::to_string(found_version_) +
             "); this version reads up to " + std::to_string(supported_version_) + ". Nothing was changed.";
  }
  return "sqlite error: ";
}

// NewerSchema gives only the version found; the supported one appears in text() alone.
std::string DbError::debug_text() const {
  switch (kind_) {
    case Kind::Sqlite: return "Sqlite(" + sqlite_.debug_text() + ")";
    case Kind::Json: return "Json(" + json_ + ")";
    case Kind::NotFound: return "NotFound";
    case Kind::NotDraft: return "NotDraft";
    case Kind::TypeInUse: return "TypeInUse";
    case Kind::Duplicate: return "Duplicate";
    case Kind::Refused: return "Refused(" + reason_ + ")";
    case Kind::NewerSchema: return "NewerSchema(" + std::to_string(found_version_) + ")";
  }
  return "Sqlite";
}

}  // namespace quorvane
