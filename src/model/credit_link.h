#pragma once
// Which document a credit note may name as the one it corrects: an issued
// or sent sales document of its own profile and currency (never a credit
// note). A credit note amends an invoice the customer holds; an estimate,
// a letter, an order or a draft is no such invoice, and a void one is
// cancelled already. The chooser offers only such documents, a link to any
// other is refused, and a draft whose stored link no longer qualifies is
// refused at issue, in the same words. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/doctype.h"
#include "model/document.h"

namespace quorvane {

// What keeps a document from being the one a credit note corrects, in the
// order the refusal tests them.
enum class CreditFault : std::uint8_t {
  other_profile,
  other_currency,
  credit_note,
  estimate,
  purchase_order,
  delivery_note,
  payment_receipt,
  letter,
  certificate,
  blank,
  not_invoice,  // any other document of purpose "other"
  draft,
  void_,
  gone,  // the linked document is no longer stored
};

// The fault's name as the page reads it beside the refusal ("estimate",
// "not_invoice", "void", "gone", ...).
std::string_view credit_fault_name(CreditFault fault);

// A refused link: the fault and the target's number text (none for a target
// without one, and for the profile and currency faults, which name no
// document). The page says the sentence from these; `text()` is the
// refusal's fixed wording:
//   "refused: the original document is in a different profile"
//   "refused: the original document is in a different currency"
//   "refused: {document} {fault}: a credit note corrects an issued invoice"
// where {document} is the number text, or "the credited document" for one
// without, and {fault} one of "is a credit note", "is an estimate", "is a
// purchase order", "is a delivery note", "is a payment receipt", "is a
// letter", "is a certificate", "is a blank document", "is not an invoice",
// "is still a draft", "is void", "no longer exists".
struct CreditRefusal {
  CreditFault fault = CreditFault::gone;
  std::optional<std::string> document{};

  std::string text() const;
  bool operator==(const CreditRefusal&) const = default;
};

// Why `target` cannot be the document the credit note `note` corrects, or
// nothing when it can. `target_kind` is the built-in kind of the target's
// type (none for a type the user made), which names what a document of
// purpose "other" is. Tested in this order: another profile, another
// currency (codes compared exactly), what the target is (its purpose), its
// status (a draft, void).
std::optional<CreditRefusal> credit_target_refusal(const Document& note, const Document& target,
                                                   std::optional<BuiltinType> target_kind);

// The refusal of a link whose document is no longer stored.
CreditRefusal missing_credit_target_refusal();

// An issued or sent credit note already counted against a document: its
// number and the gross of its stored totals.
struct CountedCredit {
  std::string number{};
  std::int64_t gross = 0;
};

// A credit note whose issue would credit a document beyond its gross: the
// document's number, its currency's digits, its gross, what the credit
// notes issued before already credit and by which numbers, and this note's
// gross. `text()` says it with the amounts as plain decimals:
//   "{doc} is {gross}: a credit of {credit} is more than that"
//   "{doc} is {gross}, of which {credited} is already credited by {notes}: nothing is left to credit"
//   "{doc} is {gross}, of which {credited} is already credited by {notes}: {left} is left to credit"
// where {notes} are the numbers joined by ", ".
struct CreditCap {
  std::string document{};
  std::uint8_t digits = 2;
  std::int64_t gross = 0;
  std::int64_t credited = 0;
  std::vector<std::string> credited_by{};
  std::int64_t credit = 0;

  // What may still be credited: the gross less what is credited, never
  // below 0.
  std::int64_t left() const;
  // An amount of this currency as the text prints it.
  std::string amount(std::int64_t minor) const;
  std::string text() const;
  bool operator==(const CreditCap&) const = default;
};

// Why a credit note of gross `credit` may not be issued against a document
// of gross `gross` that the credit notes `counted` already credit: their
// gross and this one together pass the document's. Nothing when they stay
// within it (exactly the gross included). Sums are made wide, so no stored
// amount overflows them.
std::optional<CreditCap> credit_beyond_gross(std::string document, std::uint8_t digits, std::int64_t gross,
                                             const std::vector<CountedCredit>& counted, std::int64_t credit);

}  // namespace quorvane
