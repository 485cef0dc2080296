#pragma once
// The two errors of the data pack: ExportError for writing one, ImportError
// for reading, inspecting and importing one. Each keeps its kind and its
// display text, which the commands answer unchanged.
//
// Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/error.h"
#include "json/error.h"
#include "platform/files.h"
#include "zip/error.h"

namespace quorvane {

// `text` between double quotes, with a backslash before each backslash and
// double quote; tab, carriage return, line feed and NUL as \t, \r, \n, \0;
// any other unprintable character as \u{hex}. Bytes that are not UTF-8 are
// shown as \u{fffd}. Used for entry names and selection texts in messages.
std::string quote_for_message(std::string_view text);

class ExportError {
 public:
  enum class Kind : std::uint8_t { Db, Zip, Io, Json, NoSuchProfile, BadSelection, ProfileTwice, Unrestorable };

  static ExportError db(const DbError& e) {
    ExportError r{Kind::Db, std::string(e.text()), {}};
    r.storage_failure_ = e.storage_failure();
    return r;
  }
  static ExportError zip(std::string text) { return {Kind::Zip, std::move(text), {}}; }
  static ExportError io(const platform::FileError& e) { return {Kind::Io, e.text(), e.code}; }
  static ExportError json(const json::JsonError& e) { return {Kind::Json, e.message, {}}; }
  static ExportError no_such_profile(std::string_view id) {
    return {Kind::NoSuchProfile, "no such profile: " + std::string(id), {}};
  }
  static ExportError bad_selection(std::string_view text) {
    return {Kind::BadSelection,
            "profile_ids must be \"all\" or a list of ids, not " + quote_for_message(text), {}};
  }
  // A list that names one profile more than once: its records would be
  // written twice, and no import takes a pack that holds a record twice.
  static ExportError profile_twice(std::string_view id) {
    return {Kind::ProfileTwice, "profile_ids names profile " + quote_for_message(id) + " twice", {}};
  }
  // A pack this build could not read back: `advice` says why and what the
  // user can do.
  static ExportError unrestorable(std::string_view advice) {
    return {Kind::Unrestorable, "refused: this pack could not be restored: " + std::string(advice), {}};
  }
  // The writer's text for a member name the archive already holds.
  static ExportError duplicate_member(std::string_view name) { return zip(zip::ZipError::duplicate(name).text()); }
  // What the archive writer answered: the archive's fault and a member
  // whose bytes changed are Zip, the file's failure Io. (A member source's
  // own failure is the error that source kept.)
  static ExportError archive(const zip::ZipError& e);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The system's error of Io.
  const std::error_code& io_code() const { return code_; }
  // Whether a storage failure lies under a Db error (DbError::storage_failure).
  bool storage_failure() const { return storage_failure_; }

 private:
  ExportError(Kind kind, std::string text, std::error_code code)
      : kind_(kind), text_(std::move(text)), code_(code) {}
  Kind kind_;
  std::string text_;
  std::error_code code_;
  bool storage_failure_ = false;
};

template <class T>
using ExportResultOf = Result<T, ExportError>;

class ImportError {
 public:
  enum class Kind : std::uint8_t {
    Db,
    Zip,
    Io,
    Json,
    Image,
    Refused,
    UnsafeEntryName,
    NoManifest,
    DifferentProduct,
    NewerFormat,
    // Records no command makes, each refused by name with its data in
    // detail() (pack_checks.h): an issued, sent or void document without a
    // number; one id twice in one member; a number past the largest the
    // numbering can continue from (kLargestPackNumber).
    NoNumber,
    IdTwice,
    NumberBeyond,
  };

  // One named value of a refusal, for a page that says the sentence itself.
  struct Detail {
    std::string name;
    std::string value;
    bool operator==(const Detail&) const = default;
  };

  static ImportError db(const DbError& e) {
    ImportError r{Kind::Db, std::string(e.text())};
    r.storage_failure_ = e.storage_failure();
    return r;
  }
  static ImportError zip(std::string text) { return {Kind::Zip, std::move(text)}; }
  static ImportError io(std::string text) { return {Kind::Io, std::move(text)}; }
  // The system's message and its number, as the command layer shows every
  // file failure ("No such file or directory (os error 2)").
  static ImportError io(const platform::FileError& e) {
    return {Kind::Io, e.text() + " (os error " + std::to_string(e.code.value()) + ")"};
  }
  static ImportError json(const json::JsonError& e) { return {Kind::Json, e.message}; }
  static ImportError image(std::string text) { return {Kind::Image, std::move(text)}; }
  static ImportError refused(std::string_view message) { return {Kind::Refused, "refused: " + std::string(message)}; }
  // What the archive reader answered: the archive's fault is Zip, the
  // file's failure and a member's damaged data Io.
  static ImportError archive(const zip::ZipError& e);
  static ImportError unsafe_entry_name(std::string_view name) {
    return {Kind::UnsafeEntryName, "refused: unsafe entry name " + quote_for_message(name)};
  }
  static ImportError no_manifest() { return {Kind::NoManifest, "refused: no manifest.json in this file"}; }
  static ImportError different_product(std::string_view product) {
    return {Kind::DifferentProduct, "refused: this file is from a different product (" + std::string(product) + ")"};
  }
  static ImportError newer_format(std::uint32_t format) {
    return {Kind::NewerFormat,
            "refused: this file's format (" + std::to_string(format) + ") is newer than this build understands"};
  }

  // A refusal of the pack's checks (pack_checks.h), whose row gives its
  // kind, its text and the values its detail carries.
  static ImportError checked(Kind kind, std::string text, std::vector<Detail> detail) {
    ImportError e{kind, std::move(text)};
    e.detail_ = std::move(detail);
    return e;
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const std::vector<Detail>& detail() const { return detail_; }
  // Whether a storage failure lies under a Db error (DbError::storage_failure).
  bool storage_failure() const { return storage_failure_; }

 private:
  ImportError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::vector<Detail> detail_;
  bool storage_failure_ = false;
};

template <class T>
using ImportResult = Result<T, ImportError>;

// The display text of an ImportError.
inline const std::string& format_import_error(const ImportError& e) { return e.text(); }

// A storage call's outcome as one of the pack's: a failure becomes Db, with
// its text and whether storage failed under it. `Error` is ImportError or
// ExportError; a statement's own error (SqliteError) first becomes the
// DbError that storage makes of it.
template <class Error = ImportError, class T>
Result<T, Error> from_db(DbResult<T> r) {
  if (!r) return unexpected(Error::db(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(r).value();
  }
}
template <class Error = ImportError, class T>
Result<T, Error> from_db(SqlResult<T> r) {
  if (!r) return unexpected(Error::db(DbError(std::move(r).error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(r).value();
  }
}

}  // namespace quorvane
