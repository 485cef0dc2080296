#include "commands/balance.h"

#include "db/documents.h"
#include "db/payments.h"
#include "money/money.h"

namespace quorvane {

CommandResult<BalanceFigures> read_balance_figures(Connection& db, std::string_view document_id) {
  BalanceFigures figures;
  QV_ASSIGN_OR_RETURN(const auto totals, select_document_totals(db, document_id));
  if (totals) figures.gross = totals->gross;
  // Summed here in the money's checked arithmetic, in the fixed order of
  // the amounts, so an overflow is the money error and the same rows always
  // give the same answer.
  QV_ASSIGN_OR_RETURN(const std::vector<std::int64_t> amounts, select_payment_amounts(db, document_id));
  for (const std::int64_t amount : amounts) {
    QV_ASSIGN_OR_RETURN(figures.paid, checked_add(figures.paid, amount));
  }
  QV_ASSIGN_OR_RETURN(figures.credited, credited_total_for_original(db, document_id));
  return figures;
}

CommandResult<void> check_balance_computable(Connection& db, std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, read_balance_figures(db, document_id));
  QV_TRY(open_balance(figures));
  return {};
}

CommandResult<DocumentBalance> derive_document_status(Connection& db, const Document& doc, std::string_view today) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, read_balance_figures(db, doc.id));
  // The balance is worked out from the three figures just read rather than
  // read a second time through the storage's open-balance query, which
  // repeats the same three reads; the arithmetic is checked either way.
  QV_ASSIGN_OR_RETURN(const std::int64_t balance, open_balance(figures));
  QV_ASSIGN_OR_RETURN(const DerivedStatus status, derive_document_status(doc, figures, today));
  return DocumentBalance{.balance_minor = balance, .derived_status = status};
}

}  // namespace quorvane
