/*
 * Decides whether a credit note may be linked to a target document, and whether its amount still
 * fits under that document's gross. The link check compares profile and currency, then reduces the
 * target's purpose and status to one CreditFault; the refusal carries that fault, with the
 * target's number where it has one, and builds its sentence from them. The amount check adds the
 * new credit to those already counted and, past the gross, returns a CreditCap holding the figures
 * for its own sentence. In both checks an empty optional means no objection.
 */
#include "model/credit_link.h"

#include <algorithm>
#include <limits>

#include "money/decimal.h"
#include "money/money.h"

namespace quorvane {

namespace {

constexpr std::string_view kCorrects = ": a credit note corrects an issued invoice";

// What a document of purpose "other" is, by its type's built-in kind.
CreditFault other_kind_fault(std::optional<BuiltinType> kind) {
  // A type the user made has no built-in kind to name, so the general fault is used.
  if (!kind) return CreditFault::not_invoice;
  switch (*kind) {
    case BuiltinType::delivery_note:
      return CreditFault::delivery_note;
    case BuiltinType::payment_receipt:
      return CreditFault::payment_receipt;
    case BuiltinType::letter:
      return CreditFault::letter;
    case BuiltinType::certificate:
      return CreditFault::certificate;
    case BuiltinType::blank:
      return CreditFault::blank;
    case BuiltinType::invoice:
    case BuiltinType::estimate:
    case BuiltinType::credit_note:
    case BuiltinType::purchase_order:
      break;
  }
  return CreditFault::not_invoice;
}

// Purpose is tested before status, so a draft estimate is refused as an estimate, not as a draft.
// Only a sales document gets as far as the status switch.
std::optional<CreditFault> target_fault(const Document& target, std::optional<BuiltinType> kind) {
  switch (target.purpose) {
    case Purpose::credit:
      return CreditFault::credit_note;
    case Purpose::estimate:
      return CreditFault::estimate;
    case Purpose::purchase:
      return CreditFault::purchase_order;
    case Purpose::other:
      return other_kind_fault(kind);
    case Purpose::sales:
      break;
  }
  switch (target.status) {
    case Status::draft:
      return CreditFault::draft;
    case Status::void_:
      return CreditFault::void_;
    case Status::issued:
    case Status::sent:
      break;
  }
  return std::nullopt;
}

// The fault as the refusal's sentence says it.
std::string_view fault_words(CreditFault fault) {
  switch (fault) {
    case CreditFault::credit_note: return "is a credit note";
    case CreditFault::estimate: return "is an estimate";
    case CreditFault::purchase_order: return "is a purchase order";
    case CreditFault::delivery_note: return "is a delivery note";
    case CreditFault::payment_receipt: return "is a payment receipt";
    case CreditFault::letter: return "is a letter";
    case CreditFault::certificate: return "is a certificate";
    case CreditFault::blank: return "is a blank document";
    case CreditFault::not_invoice: return "is not an invoice";
    case CreditFault::draft: return "is still a draft";
    case CreditFault::void_: return "is void";
    case CreditFault::gone: return "no longer exists";
    // text() answers these two with whole sentences before it asks for words, so it never prints
    // the empty string below.
    case CreditFault::other_profile:
    case CreditFault::other_currency:
      break;
  }
  return "";
}

}  // namespace

std::string_view credit_fault_name(CreditFault fault) {
  switch (fault) {
    case CreditFault::other_profile: return "other_profile";
    case CreditFault::other_currency: return "other_currency";
    case CreditFault::credit_note: return "credit_note";
    case CreditFault::estimate: return "estimate";
    case CreditFault::purchase_order: return "purchase_order";
    case CreditFault::delivery_note: return "delivery_note";
    case CreditFault::payment_receipt: return "payment_receipt";
    case CreditFault::letter: return "letter";
    case CreditFault::certificate: return "certificate";
    case CreditFault::blank: return "blank";
    case CreditFault::not_invoice: return "not_invoice";
    case CreditFault::draft: return "draft";
    case CreditFault::void_: return "void";
    case CreditFault::gone: return "gone";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new fault lacks a name.
  return "gone";
}

std::string CreditRefusal::text() const {
  if (fault == CreditFault::other_profile) return "refused: the original document is in a different profile";
  if (fault == CreditFault::other_currency) return "refused: the original document is in a different currency";
  std::string text = "refused: ";
  // Both arms are string_view so that the conditional has one type. A void target numbered INV-7
  // gives "refused: INV-7 is void: a credit note corrects an issued invoice".
  text += document ? std::string_view(*document) : std::string_view("the credited document");
  text += ' ';
  text += fault_words(fault);
  text += kCorrects;
  return text;
}

std::optional<CreditRefusal> credit_target_refusal(const Document& note, const Document& target,
                                                   std::optional<BuiltinType> target_kind) {
  if (note.profile_id != target.profile_id) return CreditRefusal{.fault = CreditFault::other_profile};
  if (note.currency != target.currency) return CreditRefusal{.fault = CreditFault::other_currency};
  const std::optional<CreditFault> fault = target_fault(target, target_kind);
  if (!fault) return std::nullopt;
  // An empty number counts as none, so the sentence falls back to "the credited document" instead
  // of leaving a gap.
  const bool numbered = target.number_text && !target.number_text->empty();
  return CreditRefusal{.fault = *fault, .document = numbered ? target.number_text : std::nullopt};
}

CreditRefusal missing_credit_target_refusal() { return {.fault = CreditFault::gone}; }

namespace {

// Saturates at the int64 limits, where a plain cast would wrap.
std::int64_t clamped(Int128 v) {
  return static_cast<std::int64_t>(
      std::clamp<Int128>(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

// The subtraction is done in Int128, so extreme values cannot wrap before the floor at 0: 10000
// less 7000 leaves 3000, 10000 less 12000 leaves 0.
std::int64_t CreditCap::left() const { return clamped(std::max<Int128>(Int128{gross} - credited, 0)); }

std::string CreditCap::amount(std::int64_t minor) const {
  return format_money_amount(minor, digits, NumberStyle::comma_thousands_period_decimal);
}

std::string CreditCap::text() const {
  std::string text = document + " is " + amount(gross);
  // The list of numbers, not the credited sum, picks the short sentence.
  if (credited_by.empty()) return text + ": a credit of " + amount(credit) + " is more than that";
  text += ", of which " + amount(credited) + " is already credited by ";
  for (std::size_t i = 0; i < credited_by.size(); ++i) {
    if (i > 0) text += ", ";
    text += credited_by[i];
  }
  const std::int64_t rest = left();
  return text + (rest == 0 ? ": nothing is left to credit" : ": " + amount(rest) + " is left to credit");
}

std::optional<CreditCap> credit_beyond_gross(std::string document, std::uint8_t digits, std::int64_t gross,
                                             const std::vector<CountedCredit>& counted, std::int64_t credit) {
  Int128 credited = 0;
  for (const CountedCredit& c : counted) credited += c.gross;
  // Compared on the wide sum, before any clamping: with gross 10000 and 7000 counted, a credit of
  // 3000 passes and 3001 is refused.
  if (credited + credit <= gross) return std::nullopt;
  CreditCap cap{.document = std::move(document), .digits = digits, .gross = gross, .credited = clamped(credited),
                .credited_by = {}, .credit = credit};
  cap.credited_by.reserve(counted.size());
  for (const CountedCredit& c : counted) cap.credited_by.push_back(c.number);
  return cap;
}

}  // namespace quorvane
