/*
 * Records, lists and deletes the payments of a document and works out what is still open on it.
 * Both writing paths run their checks first, then write, recompute the balance and read the
 * document again inside one savepoint, so an error after the write takes the write back with it.
 * Adding also reads the balance before the insert, because the overpayment warning needs the
 * figures from both sides of it.
 */
#include "commands/payment_commands.h"

#include <algorithm>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "commands/in_savepoint.h"
#include "db/documents.h"
#include "db/payments.h"
#include "money/currency.h"
#include "money/decimal.h"
#include "money/money.h"

namespace quorvane {
// With 300 open, a payment of 500 leaves -200, and min(500, 200) gives 200 over. With the balance
// already at -100, it leaves -600, and min(500, 600) gives the whole 500.
std::optional<PaymentWarning> overpayment_warning(const Document& doc, std::int64_t amount, std::int64_t before,
                                                  std::int64_t after) {
  // A refund (a negative amount) takes nothing beyond the balance.
  if (after >= 0 || amount <= 0) return std::nullopt;
  // Of this payment, only what was not open before it is beyond: a balance
  // already settled makes all of it so.
  const Int128 beyond = std::min<Int128>(amount, -Int128{after});
  // The cast loses nothing: the value is at least 1 and at most amount. The wider type is for the
  // negation, since the lowest 64-bit value has no positive counterpart.
  const auto over = static_cast<std::int64_t>(beyond);
  const std::string number = doc.number_text.value_or("");
  std::string message = "this payment is ";
  message += format_money_amount(over, currency_digits_or_default(doc.currency),
                                 NumberStyle::comma_thousands_period_decimal);
  message += " more than the balance";
  if (!number.empty()) message += " of " + number;
  return PaymentWarning{.over_minor = over,
                        .balance_minor = before,
                        .document = number.empty() ? std::nullopt : doc.number_text,
                        .message = std::move(message)};
}

CommandResult<AddPaymentResult> add_payment_body(Connection& db, const Payment& payment) {
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, payment.document_id));
  if (doc.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  if (doc.status == Status::draft) return unexpected(CommandError::payment_before_issue());
  if (doc.status == Status::void_) return unexpected(CommandError::document_void());
  if (doc.purpose != Purpose::sales) return unexpected(CommandError::not_sales_document());
  if (!check_amount_bound(payment.amount)) return unexpected(CommandError::amount_beyond_bound());
  // Has to come before the insert, or the new payment would already be counted in it.
  QV_ASSIGN_OR_RETURN(const BalanceFigures before, read_balance_figures(db, payment.document_id));
  QV_ASSIGN_OR_RETURN(const std::int64_t open_before, open_balance(before));
  return in_savepoint(db, [&]() -> CommandResult<AddPaymentResult> {
    QV_TRY(insert_payment_row_now(db, payment));
    QV_ASSIGN_OR_RETURN(const BalanceFigures after, read_balance_figures(db, payment.document_id));
    QV_ASSIGN_OR_RETURN(const std::int64_t open_after, open_balance(after));
    // Read again because doc was loaded before the insert; the answer must show the document as it
    // is now.
    QV_ASSIGN_OR_RETURN(Document stored, select_document_by_id(db, payment.document_id));
    std::optional<PaymentWarning> warning = overpayment_warning(stored, payment.amount, open_before, open_after);
    return AddPaymentResult{.document = std::move(stored), .warning = std::move(warning)};
  });
}

CommandResult<std::vector<Payment>> list_payments_body(Connection& db, std::string_view document_id) {
  // Only the existence check matters here: without it an unknown id would get an empty list
  // instead of an error.
  QV_TRY(select_document_by_id(db, document_id));
  QV_ASSIGN_OR_RETURN(std::vector<Payment> payments, select_payments_by_document(db, document_id));
  return payments;
}

CommandResult<Document> delete_payment_body(Connection& db, std::string_view payment_id) {
  // The payment comes first because it alone names the document whose duplicate flag is checked.
  QV_ASSIGN_OR_RETURN(const Payment payment, select_payment_by_id(db, payment_id));
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, payment.document_id));
  if (doc.duplicate_flag) return unexpected(CommandError::imported_duplicate());
  return in_savepoint(db, [&]() -> CommandResult<Document> {
    QV_TRY(delete_payment_row(db, payment.id));
    // A delete can overflow too: taking out a refund, a negative amount, raises the sum of the
    // payments left. Failing here, inside the savepoint, keeps the payment.
    QV_TRY(check_balance_computable(db, payment.document_id));
    QV_ASSIGN_OR_RETURN(Document stored, select_document_by_id(db, payment.document_id));
    return stored;
  });
}

// The day is passed in, so this body reads no clock and the same day and data give the same
// status.
CommandResult<DocumentBalance> document_balance_body(Connection& db, std::string_view document_id,
                                                     std::string_view today) {
  QV_ASSIGN_OR_RETURN(const Document doc, select_document_by_id(db, document_id));
  return derive_document_status(db, doc, today);
}

CommandResult<DocumentBalance> document_balance_command(CommandContext& ctx, const std::string& id) {
  // The frame has taken the database mutex; today is read after it.
  const std::string today = command_today_iso(ctx.clock());
  return document_balance_body(ctx.db(), id, today);
}

}  // namespace quorvane
