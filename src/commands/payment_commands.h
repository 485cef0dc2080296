#pragma once
// Payments received against issued sales documents, and a document's open
// balance.
//
// Each body takes the connection locked by the command frame, which holds
// the database mutex from the first read to the last, so a check, its write
// and the re-read see no other command's writes in between. A refused call
// writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "commands/balance.h"
#include "db/sqlite.h"
#include "model/document.h"
#include "model/payment.h"

namespace quorvane {

// What a payment beyond the open balance says beside its answer: the part of
// the payment beyond what was open before it (`over_minor`), the balance
// before it (`balance_minor`), the document's number (none for one
// without), and the sentence "this payment is {over} more than the balance
// of {document}" with the amount as a plain decimal of the document's
// currency.
struct PaymentWarning {
  std::int64_t over_minor = 0;
  std::int64_t balance_minor = 0;
  std::optional<std::string> document{};
  std::string message{};

  bool operator==(const PaymentWarning&) const = default;
};

template <>
struct json::Record<PaymentWarning> {
  static constexpr std::string_view name = "PaymentWarning";
  static constexpr auto fields = std::make_tuple(json::field("over_minor", &PaymentWarning::over_minor),
                                                 json::field("balance_minor", &PaymentWarning::balance_minor),
                                                 json::optional_null("document", &PaymentWarning::document),
                                                 json::field("message", &PaymentWarning::message));
};

// The answer of add_payment: the document as stored and, where the payment
// took its balance below zero, the warning that says by how much (null
// otherwise). A customer can pay twice, so the payment is stored either way.
struct AddPaymentResult {
  Document document{};
  std::optional<PaymentWarning> warning{};

  bool operator==(const AddPaymentResult&) const = default;
};

template <>
struct json::Record<AddPaymentResult> {
  static constexpr std::string_view name = "AddPaymentResult";
  static constexpr auto fields = std::make_tuple(json::field("document", &AddPaymentResult::document),
                                                 json::optional_null("warning", &AddPaymentResult::warning));
};

// The warning of a payment of `amount` that leaves the balance `after`
// (`before` it was the balance), none while `after` is 0 or more and for
// an amount of 0 or less.
std::optional<PaymentWarning> overpayment_warning(const Document& doc, std::int64_t amount, std::int64_t before,
                                                  std::int64_t after);

// Records `payment` as the page made it (its id, date, amount and method
// unchecked; a payment may exceed what is open, and is then answered with
// its warning) and answers its document as stored. Refusals, in this order: the document does not exist ("not
// found"); it is an imported duplicate; it is a draft ("refused: issue this
// document before recording a payment"); it is void ("refused: this
// document is Void"); its purpose is not sales ("refused: only a sales
// document takes a payment"); the amount's magnitude is above
// kMaxAmountMinor ("refused: the amount is beyond 1000000000000000 minor
// units"); the payment would carry the document's
// payments or open balance outside the 64-bit range ("Overflow"); the id is
// taken ("refused: duplicate").
CommandResult<AddPaymentResult> add_payment_body(Connection& db, const Payment& payment);

// The document's payments, oldest payment date first; "not found" when the
// document does not exist.
CommandResult<std::vector<Payment>> list_payments_body(Connection& db, std::string_view document_id);

// Deletes one payment, whatever the status of its document, and answers the
// document as stored. "not found" when no payment has the id; refused for an
// imported duplicate.
CommandResult<Document> delete_payment_body(Connection& db, std::string_view payment_id);

// The document's open balance and derived status on the day `today`.
CommandResult<DocumentBalance> document_balance_body(Connection& db, std::string_view document_id,
                                                     std::string_view today);

// The table lines of `add_payment`, `list_payments` and `delete_payment`
// name these bodies (DbLock::Frame).
//
// `document_balance` (id): document_balance_body on the day the clock reads
// once the frame holds the database mutex.
CommandResult<DocumentBalance> document_balance_command(CommandContext& ctx, const std::string& id);

}  // namespace quorvane
