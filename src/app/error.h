#pragma once
// CommandError: the one error of the command bodies. The page receives only
// its display text, so every lower error is wrapped with its own text kept
// unchanged, and the command layer's own refusals have fixed texts here.
//
// The error keeps its kind and its display text, made once when it is built.
// Errors of modules that carry their own text are wrapped through the
// templates below, which take any error with the matching text function, so
// this header depends only on the storage, money and JSON errors.
//
// Plain values; any thread.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "db/error.h"
#include "json/error.h"
#include "money/currency.h"
#include "money/error.h"
#include "util/result.h"

namespace quorvane {

// An error whose display text is its debug form (money, status changes).
template <class E>
concept HasDebugText = requires(const E& e) {
  { e.debug_text() } -> std::convertible_to<std::string>;
};

// A refused status change that names its reason and, for a move it
// refuses, the statuses it moves between.
template <class E>
concept NamesTransition = HasDebugText<E> && requires(const E& e) {
  { e.reason() } -> std::convertible_to<std::string_view>;
  { e.from_name() } -> std::convertible_to<std::optional<std::string_view>>;
  { e.to_name() } -> std::convertible_to<std::optional<std::string_view>>;
};

// An error with a display text of its own.
template <class E>
concept HasText = requires(const E& e) {
  { e.text() } -> std::convertible_to<std::string>;
};

// An error that says whether a storage failure lies under it.
template <class E>
concept SaysStorageFailure = requires(const E& e) {
  { e.storage_failure() } -> std::convertible_to<bool>;
};

// Whether a storage failure lies under `e`; never for an error that cannot
// carry one.
template <class E>
bool storage_failure_under(const E& e) {
  if constexpr (SaysStorageFailure<E>) {
    return e.storage_failure();
  } else {
    return false;
  }
}

// One named value a refusal carries beside its kind, for a page that says
// the sentence itself (the code of an unknown currency, a refused credit
// link's fault and document). A value may be absent (null on the page).
struct ErrorDetail {
  std::string name;
  std::optional<std::string> value;
  // The value is a JSON text the page receives as its value (a list of
  // records), not as a string.
  bool json = false;

  bool operator==(const ErrorDetail&) const = default;
};

// What a refused credit beyond a document's gross carries: its text and
// amounts, made by the layer that knows the credit notes.
struct CreditCapDetail {
  std::string text;
  std::string document;
  std::string credited_by;
  std::int64_t gross_minor = 0;
  std::int64_t credited_minor = 0;
  std::int64_t left_minor = 0;
  std::int64_t credit_minor = 0;
  std::string gross, credited, left, credit;
};

class CommandError {
 public:
  // In the order the page's error table lists them.
  enum class Kind : std::uint8_t {
    Db,
    Money,
    Transition,
    Typeset,
    Io,
    Image,
    MarkStore,
    Json,
    NotFound,
    NotIssued,
    Locked,
    NoSuchCurrency,
    CreditNoteSelf,
    NotCreditNote,
    LinkOtherProfile,
    LinkOtherCurrency,
    DocumentVoid,
    PaymentBeforeIssue,
    NotSalesDocument,
    TargetTypeOtherProfile,
    Export,
    Import,
    ImportedDuplicate,
    Pin,
    Message,
    FileRejected,
    // A batch list that cannot be read; its text is the reason's code
    // ("list:empty", "list:too-many-cells:{line}", ...), its detail the
    // code, line and reason apart.
    BatchList,
    // "refused: not a draft": the document is stored as no draft any more.
    NotDraft,
    // The money error Overflow: a sum or amount beyond what is kept.
    Overflow,
    // A credit note's link to a document it cannot correct; its detail
    // names the fault ("fault") and the document's number ("document", null
    // for one without). The profile and currency faults keep their kinds.
    CreditTarget,
    // A list asked to issue documents of a type whose documents have lines
    // (a sales or purchase type, or one whose layout prints a line table):
    // a list row carries none. Its detail names the type ("type").
    BatchNeedsLines,
    // A credit note whose issue would credit its document beyond its gross;
    // its detail names the document ("document"), its gross ("gross_minor"),
    // what is credited already ("credited_minor") and by which credit notes
    // ("credited_by", their numbers joined by ", "), what is left to credit
    // ("left_minor") and this credit note's gross ("credit_minor"), the
    // amounts in minor units, and the same amounts as plain decimals
    // ("gross", "credited", "left", "credit").
    CreditBeyondGross,
    // A document that an issued or sent credit note corrects, asked to be
    // voided; its detail names the credit note ("credit_note") and the
    // document ("document").
    VoidCredited,
    // Records of a pack that no command makes; the detail names them.
    // An issued, sent or void document without a number ("document",
    // "status").
    PackNoNumber,
    // One id twice in one member of a pack ("member", "id").
    PackIdTwice,
    // A number past the largest the numbering can continue from ("id",
    // "number", "bound").
    PackNumberBeyond,
    // A pack file asked to be applied that is no longer the file its
    // inspection read (its size, modification time or central directory
    // differ): the plan shown is not the plan of this file. Its detail
    // names the file ("path").
    PackChanged,
    // A draft saved with the amounts as typed, of which a field does not
    // parse; nothing is stored. Its detail "errors" is the JSON list of
    // every field's problem in line and field order, each as the line
    // parser answers it (line, field, message, reason, places).
    LineAmounts,
    // A draft saved with typed amounts for another number of lines than
    // it has ("lines", "texts": the two counts); nothing is stored.
    LineTextsCount,
  };

  // The conversions of the lower errors, explicit but direct so that QV_TRY
  // passes a storage, money or JSON failure on from a command body.
  explicit CommandError(const DbError& e) : CommandError(db(e)) {}
  explicit CommandError(const MoneyError& e) : CommandError(money(e)) {}
  explicit CommandError(const json::JsonError& e) : CommandError(json(e)) {}
  explicit CommandError(const MoneyCommandError& e) : CommandError(from(e)) {}
  explicit CommandError(const UnknownCurrency& e) : CommandError(from(e)) {}

  // A storage failure: NotFound becomes the command's NotFound, every
  // other kind is Db showing the DbError's text.
  static CommandError db(const DbError& e);
  // The money error in its debug form ("TooManyDecimalPlaces { max: 2 }");
  // Overflow is a kind of its own.
  static CommandError money(const MoneyError& e);
  // An amount taken in whose magnitude is above kMaxAmountMinor: "refused:
  // the amount is beyond 1000000000000000 minor units".
  static CommandError amount_beyond_bound();
  // A refused status change in its debug form
  // ("InvalidTransition { from: Issued, to: Draft }"), its reason ("reason")
  // and the statuses of the move ("from", "to"; absent when it names none)
  // as its detail.
  template <NamesTransition E>
  static CommandError transition(const E& e) {
    const auto named = [](std::optional<std::string_view> v) {
      return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    };
    CommandError out{Kind::Transition, std::string(e.debug_text())};
    out.detail_ = {{"reason", std::string(e.reason())}, {"from", named(e.from_name())}, {"to", named(e.to_name())}};
    return out;
  }
  // The messages of a failed typesetting run, joined by "; ".
  static CommandError typeset(std::span<const std::string> messages);
  // An operating-system failure: its message and " (os error N)".
  static CommandError io(const std::error_code& ec);
  // A file failure said as a whole sentence (a full disk, naming its folder).
  static CommandError io_text(std::string text) { return {Kind::Io, std::move(text)}; }
  // The image import error, shown as its own text.
  template <HasText E>
  static CommandError image(const E& e) {
    return {Kind::Image, std::string(e.text()), storage_failure_under(e)};
  }
  // The failure of storing a mark or signature image: a DbError or the
  // image import error, shown as its own text (a DbError's NotFound stays
  // inside MarkStore and still reads "not found").
  template <HasText E>
  static CommandError mark_store(const E& e) {
    return {Kind::MarkStore, std::string(e.text()), storage_failure_under(e)};
  }
  // The JSON reader's or writer's message.
  static CommandError json(const json::JsonError& e);
  static CommandError json(std::string message);
  static CommandError not_found() { return {Kind::NotFound, "not found"}; }
  static CommandError not_issued() { return {Kind::NotIssued, "refused: this document has not been issued yet"}; }
  static CommandError locked() { return {Kind::Locked, "refused: locked"}; }
  // "unknown currency code: {code}" with the code exactly as asked for,
  // which the detail carries as "code".
  static CommandError no_such_currency(std::string_view code);
  // A refused credit link: its text, and the fault's name and the
  // document's number text (none for one without) as its detail.
  static CommandError credit_target(std::string text, std::string_view fault, std::optional<std::string> document);
  // Documents of the type named `type_name` cannot be issued from a list:
  // kBatchNeedsLines's words, the type's name as detail.
  static CommandError batch_needs_lines(std::string text, std::string type_name);
  // A credit note credited beyond its document's gross; its text is the
  // cap's own.
  static CommandError credit_beyond_gross(const CreditCapDetail& cap);
  // "{credit note} corrects {document}: void {credit note} first".
  static CommandError void_credited(std::string credit_note, std::string document);
  static CommandError credit_note_self() {
    return {Kind::CreditNoteSelf, "refused: a credit note cannot reference itself"};
  }
  static CommandError not_credit_note() {
    return {Kind::NotCreditNote, "refused: only a credit note may reference an original document"};
  }
  static CommandError link_other_profile() {
    return {Kind::LinkOtherProfile, "refused: the original document is in a different profile"};
  }
  static CommandError link_other_currency() {
    return {Kind::LinkOtherCurrency, "refused: the original document is in a different currency"};
  }
  static CommandError document_void() { return {Kind::DocumentVoid, "refused: this document is Void"}; }
  static CommandError payment_before_issue() {
    return {Kind::PaymentBeforeIssue, "refused: issue this document before recording a payment"};
  }
  static CommandError not_sales_document() {
    return {Kind::NotSalesDocument, "refused: only a sales document takes a payment"};
  }
  static CommandError target_type_other_profile() {
    return {Kind::TargetTypeOtherProfile, "refused: the target type is in a different profile"};
  }
  template <HasText E>
  static CommandError export_error(const E& e) {
    return {Kind::Export, std::string(e.text()), storage_failure_under(e)};
  }
  template <HasText E>
  static CommandError import_error(const E& e) {
    return {Kind::Import, std::string(e.text()), storage_failure_under(e)};
  }
  // A refusal of `kind` whose data the page reads from its detail.
  static CommandError with_detail(Kind kind, std::string text, std::vector<ErrorDetail> detail) {
    CommandError e{kind, std::move(text)};
    e.detail_ = std::move(detail);
    return e;
  }
  static CommandError imported_duplicate() {
    return {Kind::ImportedDuplicate, "refused: this document is an imported duplicate and is read-only"};
  }
  template <HasText E>
  static CommandError pin(const E& e) {
    return {Kind::Pin, std::string(e.text()), storage_failure_under(e)};
  }
  // A whole sentence answered as it is.
  static CommandError message(std::string text) { return {Kind::Message, std::move(text)}; }
  // A lower error's whole sentence answered as it is, still saying whether
  // a storage failure lies under it.
  template <HasText E>
  static CommandError message_of(const E& e) {
    return {Kind::Message, std::string(e.text()), storage_failure_under(e)};
  }
  // A refusal of a chosen file, whose text names the file.
  static CommandError file_rejected(std::string text) { return {Kind::FileRejected, std::move(text)}; }
  // A list that cannot be read: its text, and as detail its code ("code"),
  // the line it names ("line") and the system's reason ("reason"), each
  // absent where the code has none.
  static CommandError batch_list(std::string text, std::string_view code, std::optional<std::uint64_t> line,
                                 std::optional<std::string> reason) {
    return with_detail(Kind::BatchList, std::move(text),
                       {{"code", std::string(code)},
                        {"line", line ? std::optional<std::string>(std::to_string(*line)) : std::nullopt},
                        {"reason", std::move(reason)}});
  }

  // The refusals of the money commands: Locked or NoSuchCurrency.
  static CommandError from(const MoneyCommandError& e);
  static CommandError from(const UnknownCurrency& e) { return no_such_currency(e.code); }

  Kind kind() const { return kind_; }
  // The text the command answers.
  const std::string& text() const { return text_; }
  // The refusal's data beside its kind; empty for most kinds.
  const std::vector<ErrorDetail>& detail() const { return detail_; }
  // Whether the storage engine failed, or a stored JSON value could not be
  // read or written, under this error (a DbError of kind Sqlite or Json,
  // whatever kind wraps it), as opposed to an answer a body gives on
  // purpose: a refusal, "not found". The frame tells by it whether work a
  // body committed before failing must be named in the answer.
  bool storage_failure() const { return storage_failure_; }

  bool operator==(const CommandError&) const = default;

 private:
  CommandError(Kind kind, std::string text, bool storage_failure = false)
      : kind_(kind), text_(std::move(text)), storage_failure_(storage_failure) {}

  Kind kind_ = Kind::Message;
  std::string text_;
  bool storage_failure_ = false;
  std::vector<ErrorDetail> detail_;
};

template <class T>
using CommandResult = Result<T, CommandError>;

// The kind's name as the page reads it beside the text ("NotFound").
std::string_view command_error_kind_name(CommandError::Kind kind);

// The display text of `e`; cannot fail.
inline const std::string& command_error_display(const CommandError& e) { return e.text(); }

// One field of an error value's debug form.
struct DebugField {
  std::string_view name;
  std::string value;
};

// The debug form of an error value: a variant without fields is its name;
// one with fields is its name, " { ", each field as "name: value" separated
// by ", ", and " }". The money and status-change errors follow this rule,
// and the page matches their words.
std::string debug_form(std::string_view variant, std::initializer_list<DebugField> fields = {});

}  // namespace quorvane
