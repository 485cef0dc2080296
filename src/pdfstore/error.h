#pragma once
// PdfStoreError: why issuing, a preview or a documents-folder operation
// failed. It keeps the lower error it came from, so the command layer can
// answer it with exactly that error's text and kind. Plain value; any
// thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/error.h"
#include "model/credit_link.h"
#include "model/status.h"
#include "money/error.h"
#include "platform/files.h"

namespace quorvane {

class PdfStoreError {
 public:
  enum class Kind : std::uint8_t {
    Db,          // a storage failure (NotFound included)
    Money,       // a line or sum that cannot be computed
    Transition,  // a document that is not a draft any more
    Typeset,     // the engine's messages
    Io,          // a file or folder operation
    Json,        // a record that cannot be written as JSON
    Message,     // a whole sentence answered as it is
    CreditLink,  // a credit note's stored link that may not stand
    CreditCap,   // a credit note that would credit its document beyond its gross
  };

  PdfStoreError() = default;
  static PdfStoreError db(DbError e) {
    PdfStoreError r(Kind::Db, e.text());
    r.db_ = std::move(e);
    return r;
  }
  static PdfStoreError money(MoneyError e) {
    PdfStoreError r(Kind::Money, e.debug_text());
    r.money_ = e;
    return r;
  }
  static PdfStoreError transition(StatusTransitionError e) {
    PdfStoreError r(Kind::Transition, e.debug_text());
    r.transition_ = e;
    return r;
  }
  static PdfStoreError typeset(std::vector<std::string> messages);
  static PdfStoreError io(platform::FileError e) {
    PdfStoreError r(Kind::Io, e.text());
    r.file_ = std::move(e);
    return r;
  }
  static PdfStoreError credit_link(CreditRefusal e) {
    PdfStoreError r(Kind::CreditLink, e.text());
    r.credit_ = std::move(e);
    return r;
  }
  static PdfStoreError credit_cap(CreditCap e) {
    PdfStoreError r(Kind::CreditCap, e.text());
    r.cap_ = std::move(e);
    return r;
  }
  static PdfStoreError json(std::string message) { return PdfStoreError(Kind::Json, std::move(message)); }
  static PdfStoreError message(std::string text) { return PdfStoreError(Kind::Message, std::move(text)); }
  // The whole sentence of a higher layer's storage failure, passed on as it
  // is (a draft the batch could not make).
  static PdfStoreError storage_message(std::string text) {
    PdfStoreError r(Kind::Message, std::move(text));
    r.storage_failure_ = true;
    return r;
  }

  Kind kind() const { return kind_; }
  // The text a user reads: the lower error's own text.
  const std::string& text() const { return text_; }

  // The lower error, for the kinds that carry one.
  const DbError* db_error() const { return db_ ? &*db_ : nullptr; }
  const MoneyError* money_error() const { return money_ ? &*money_ : nullptr; }
  const StatusTransitionError* transition_error() const { return transition_ ? &*transition_ : nullptr; }
  const platform::FileError* file_error() const { return file_ ? &*file_ : nullptr; }
  const CreditRefusal* credit_refusal() const { return credit_ ? &*credit_ : nullptr; }
  const CreditCap* credit_cap() const { return cap_ ? &*cap_ : nullptr; }
  const std::vector<std::string>& messages() const { return messages_; }

  bool is_not_found() const { return db_ && db_->kind() == DbError::Kind::NotFound; }
  // Whether the storage engine failed, or a stored JSON value did not read
  // or write, under this error (DbError::storage_failure).
  bool storage_failure() const { return storage_failure_ || (db_ && db_->storage_failure()); }

 private:
  PdfStoreError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::Message;
  std::string text_;
  std::optional<DbError> db_;
  std::optional<MoneyError> money_;
  std::optional<StatusTransitionError> transition_;
  std::optional<platform::FileError> file_;
  std::optional<CreditRefusal> credit_;
  std::optional<CreditCap> cap_;
  std::vector<std::string> messages_;
  bool storage_failure_ = false;  // storage_message only
};

inline PdfStoreError PdfStoreError::typeset(std::vector<std::string> messages) {
  std::string joined;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) joined += "; ";
    joined += messages[i];
  }
  PdfStoreError r(Kind::Typeset, std::move(joined));
  r.messages_ = std::move(messages);
  return r;
}

template <class T>
using PdfStoreResult = Result<T, PdfStoreError>;

}  // namespace quorvane
