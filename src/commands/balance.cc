/*
 * Turns stored amounts into an open balance and a derived status. Amounts go through
 * balance_figures and then open_balance, and a failure in either ends the chain before a status is
 * derived. The overloads that are given amounts touch no database; the one given a connection
 * reads them first and then joins the same path, so both give the same answer for the same
 * amounts.
 */
#include "commands/balance.h"

#include "db/payments.h"

namespace quorvane {

CommandResult<BalanceFigures> read_balance_figures(Connection& db, std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(const BalanceAmounts amounts, select_balance_amounts(db, document_id));
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, balance_figures(amounts));
  return figures;
}

CommandResult<void> check_balance_computable(Connection& db, std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, read_balance_figures(db, document_id));
  // Only failure matters, so the value is thrown away. The sums can each fit in 64 bits while
  // their difference does not, which read_balance_figures alone would not notice.
  QV_TRY(open_balance(figures));
  return {};
}

CommandResult<DocumentBalance> document_balance_of(const Document& doc, const BalanceAmounts& amounts,
                                                   std::string_view today) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, balance_figures(amounts));
  QV_ASSIGN_OR_RETURN(const std::int64_t balance, open_balance(figures));
  QV_ASSIGN_OR_RETURN(const DerivedStatus status, derive_document_status(doc, figures, today));
  return DocumentBalance{.balance_minor = balance, .derived_status = status};
}

CommandResult<DocumentBalance> document_balance_of(const DocumentBrief& doc, const BalanceAmounts& amounts,
                                                   std::string_view today) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, balance_figures(amounts));
  QV_ASSIGN_OR_RETURN(const std::int64_t balance, open_balance(figures));
  QV_ASSIGN_OR_RETURN(const DerivedStatus status,
                      derive_status(doc.status, doc.purpose, doc.due_date, figures, today));
  return DocumentBalance{.balance_minor = balance, .derived_status = status};
}

CommandResult<DocumentBalance> derive_document_status(Connection& db, const Document& doc, std::string_view today) {
  QV_ASSIGN_OR_RETURN(const BalanceAmounts amounts, select_balance_amounts(db, doc.id));
  return document_balance_of(doc, amounts, today);
}

}  // namespace quorvane
