/*
 * Turns lower-layer failures and the command layer's own refusals into CommandError values, and
 * kinds into the names sent beside the text. The header's converting constructors lead to the db,
 * money, json and from functions here, so a failure passed up from a body gets its kind and text
 * in one place. A factory fixes kind and text first, and those with data for the page then append
 * named entries to the detail. The order of these entries counts, because CommandError's equality
 * compares the detail as a vector.
 */
#include "app/error.h"

#include "money/money.h"

namespace quorvane {

std::string_view command_error_kind_name(CommandError::Kind kind) {
  using K = CommandError::Kind;
  switch (kind) {
    case K::Db: return "Db";
    case K::Money: return "Money";
    case K::Transition: return "Transition";
    case K::Typeset: return "Typeset";
    case K::Io: return "Io";
    case K::Image: return "Image";
    case K::MarkStore: return "MarkStore";
    case K::Json: return "Json";
    case K::NotFound: return "NotFound";
    case K::NotIssued: return "NotIssued";
    case K::Locked: return "Locked";
    case K::NoSuchCurrency: return "NoSuchCurrency";
    case K::CreditNoteSelf: return "CreditNoteSelf";
    case K::NotCreditNote: return "NotCreditNote";
    case K::LinkOtherProfile: return "LinkOtherProfile";
    case K::LinkOtherCurrency: return "LinkOtherCurrency";
    case K::DocumentVoid: return "DocumentVoid";
    case K::PaymentBeforeIssue: return "PaymentBeforeIssue";
    case K::NotSalesDocument: return "NotSalesDocument";
    case K::TargetTypeOtherProfile: return "TargetTypeOtherProfile";
    case K::Export: return "Export";
    case K::Import: return "Import";
    case K::ImportedDuplicate: return "ImportedDuplicate";
    case K::Pin: return "Pin";
    case K::Message: return "Message";
    case K::FileRejected: return "FileRejected";
    case K::BatchList: return "BatchList";
    case K::NotDraft: return "NotDraft";
    case K::Overflow: return "Overflow";
    case K::CreditTarget: return "CreditTarget";
    case K::BatchNeedsLines: return "BatchNeedsLines";
    case K::CreditBeyondGross: return "CreditBeyondGross";
    case K::VoidCredited: return "VoidCredited";
    case K::PackNoNumber: return "PackNoNumber";
    case K::PackIdTwice: return "PackIdTwice";
    case K::PackNumberBeyond: return "PackNumberBeyond";
    case K::PackChanged: return "PackChanged";
    case K::LineAmounts: return "LineAmounts";
    case K::LineTextsCount: return "LineTextsCount";
  }
  // Reached only by a value outside the enumerators, for example one made by a cast; it then reads
  // as a plain message.
  return "Message";
}

// Only the last return passes the storage flag on. The other two leave it false, so the
// dispatcher's frame treats them as deliberate answers and does not put the "stored; then: " lead
// before them. NotFound also drops the DbError's text for the fixed "not found".
CommandError CommandError::db(const DbError& e) {
  if (e.kind() == DbError::Kind::NotFound) return not_found();
  if (e.kind() == DbError::Kind::NotDraft) return {Kind::NotDraft, e.text()};
  return {Kind::Db, e.text(), e.storage_failure()};
}

CommandError CommandError::money(const MoneyError& e) {
  return {e.kind == MoneyError::Kind::Overflow ? Kind::Overflow : Kind::Money, e.debug_text()};
}

CommandError CommandError::amount_beyond_bound() {
  return {Kind::Money, "refused: the amount is beyond " + std::to_string(kMaxAmountMinor) + " minor units"};
}

// The separator goes before every message but the first, so "a" and "b" give "a; b", a single
// message stays as it is, and an empty span gives an empty text.
CommandError CommandError::typeset(std::span<const std::string> messages) {
  std::string text;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) text.append("; ");
    text.append(messages[i]);
  }
  return {Kind::Typeset, std::move(text)};
}

CommandError CommandError::io(const std::error_code& ec) {
  std::string text = ec.message();
  // The message depends on the error category and the platform, while the number stays comparable:
  // ENOENT on Linux ends in " (os error 2)".
  text.append(" (os error ").append(std::to_string(ec.value())).append(")");
  return {Kind::Io, std::move(text)};
}

CommandError CommandError::json(const json::JsonError& e) { return {Kind::Json, e.message}; }

CommandError CommandError::json(std::string message) { return {Kind::Json, std::move(message)}; }

CommandError CommandError::no_such_currency(std::string_view code) {
  std::string text = "unknown currency code: ";
  text.append(code);
  CommandError e{Kind::NoSuchCurrency, std::move(text)};
  // The code is copied into both text and detail, so the caller's view need not outlive this call.
  e.detail_.push_back({"code", std::string(code)});
  return e;
}

CommandError CommandError::credit_target(std::string text, std::string_view fault,
                                         std::optional<std::string> document) {
  CommandError e{Kind::CreditTarget, std::move(text)};
  e.detail_.push_back({"fault", std::string(fault)});
  // Pushed even when there is no document, so the page finds the entry with a null value instead
  // of a missing name.
  e.detail_.push_back({"document", std::move(document)});
  return e;
}

CommandError CommandError::batch_needs_lines(std::string text, std::string type_name) {
  CommandError e{Kind::BatchNeedsLines, std::move(text)};
  e.detail_.push_back({"type", std::move(type_name)});
  return e;
}

// Nothing is computed or checked here: the caller must supply amounts that agree with each other
// and with the text. The minor-unit integers become decimal digits, 1250 giving "1250", while the
// last four entries are copied as already formatted.
CommandError CommandError::credit_beyond_gross(const CreditCapDetail& cap) {
  CommandError e{Kind::CreditBeyondGross, cap.text};
  e.detail_.push_back({"document", cap.document});
  e.detail_.push_back({"credited_by", cap.credited_by});
  e.detail_.push_back({"gross_minor", std::to_string(cap.gross_minor)});
  e.detail_.push_back({"credited_minor", std::to_string(cap.credited_minor)});
  e.detail_.push_back({"left_minor", std::to_string(cap.left_minor)});
  e.detail_.push_back({"credit_minor", std::to_string(cap.credit_minor)});
  e.detail_.push_back({"gross", cap.gross});
  e.detail_.push_back({"credited", cap.credited});
  e.detail_.push_back({"left", cap.left});
  e.detail_.push_back({"credit", cap.credit});
  return e;
}

CommandError CommandError::void_credited(std::string credit_note, std::string document) {
  // Built before the moves below, which leave both parameters unspecified. "CN-2" and "INV-7" give
  // "CN-2 corrects INV-7: void CN-2 first".
  std::string text = credit_note + " corrects " + document + ": void " + credit_note + " first";
  CommandError e{Kind::VoidCredited, std::move(text)};
  e.detail_.push_back({"credit_note", std::move(credit_note)});
  e.detail_.push_back({"document", std::move(document)});
  return e;
}

CommandError CommandError::from(const MoneyCommandError& e) {
  if (e.kind == MoneyCommandError::Kind::Locked) return locked();
  // Every kind other than Locked ends here, so a kind added to MoneyCommandError would be reported
  // as an unknown currency until it gets its own branch.
  return no_such_currency(e.code);
}

std::string debug_form(std::string_view variant, std::initializer_list<DebugField> fields) {
  std::string out(variant);
  if (fields.size() == 0) return out;
  out.append(" { ");
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.append(", ");
    first = false;
    // Values are appended without quoting or escaping, so the caller formats them: the field max
    // with value "2" gives "max: 2".
    out.append(f.name).append(": ").append(f.value);
  }
  out.append(" }");
  return out;
}

}  // namespace quorvane
