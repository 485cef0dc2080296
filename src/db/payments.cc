#include "db/payments.h"

#include <algorithm>

#include <sqlite3.h>

#include "db/database.h"
#include "db/deletions.h"
#include "db/documents.h"
#include "model/line_json.h"
#include "util/checked.h"

namespace quorvane {

namespace {

constexpr std::string_view kInsert =
    "INSERT INTO payments(id, document_id, paid_on, amount_minor, method, reference, created_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// A LIKE pattern that matches `text` literally at the start, for use with
// ESCAPE '\'.
std::string literal_prefix_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

}  // namespace

SqlResult<Payment> map_payment_row(const Statement& stmt) {
  Payment p;
  QV_ASSIGN_OR_RETURN(p.id, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(p.document_id, stmt.read_text(1));
  QV_ASSIGN_OR_RETURN(p.date, stmt.read_text(2));
  QV_ASSIGN_OR_RETURN(p.amount, stmt.read_i64(3));
  QV_ASSIGN_OR_RETURN(p.method, stmt.read_text(4));
  QV_ASSIGN_OR_RETURN(p.reference, stmt.read_optional_text(5));
  return p;
}

DbResult<void> insert_payment_row(Connection& db, const Payment& p, std::int64_t created_at) {
  QV_TRY(db.execute(kInsert, p.id, p.document_id, p.date, p.amount, p.method, p.reference,
                    created_at));
  return {};
}

DbResult<void> insert_payment_row_now(Connection& db, const Payment& p) {
  return insert_payment_row(db, p, now_unix_secs(db));
}

DbResult<Payment> select_payment_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT " + std::string(kPaymentColumns) +
                                                 " FROM payments WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(Payment p, map_payment_row(stmt));
  return p;
}

DbResult<std::vector<Payment>> select_payments_by_document(Connection& db,
                                                           std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT " + std::string(kPaymentColumns) +
                                 " FROM payments WHERE document_id = ?1 ORDER BY paid_on"));
  QV_TRY(stmt.bind_all(document_id));
  std::vector<Payment> payments;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return payments;
    QV_ASSIGN_OR_RETURN(Payment p, map_payment_row(stmt));
    payments.push_back(std::move(p));
  }
}

DbResult<std::vector<std::int64_t>> select_payment_amounts(Connection& db,
                                                           std::string_view document_id) {
  // Read once per document where a list derives each one's status.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT amount_minor FROM payments WHERE document_id = ?1 "
                                        "ORDER BY paid_on, id"));
  QV_TRY(stmt->bind_all(document_id));
  std::vector<std::int64_t> amounts;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
    if (!row) return amounts;
    QV_ASSIGN_OR_RETURN(const std::int64_t amount, stmt->read_i64(0));
    amounts.push_back(amount);
  }
}

DbResult<std::optional<std::int64_t>> select_latest_payment_amount(Connection& db,
                                                                   std::string_view document_id) {
  // Row order breaks a tie of two payments recorded in the same second.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT amount_minor FROM payments WHERE document_id = ?1 "
                                 "ORDER BY paid_on DESC, created_at DESC, rowid DESC LIMIT 1"));
  QV_TRY(stmt.bind_all(document_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::int64_t>();
  QV_ASSIGN_OR_RETURN(const std::int64_t amount, stmt.read_i64(0));
  return std::optional<std::int64_t>(amount);
}

DbResult<BalanceAmounts> select_balance_amounts(Connection& db, std::string_view document_id) {
  BalanceAmounts amounts;
  QV_ASSIGN_OR_RETURN(const std::optional<Totals> totals, select_document_totals(db, document_id));
  if (totals) amounts.gross = totals->gross;
  QV_ASSIGN_OR_RETURN(amounts.payments, select_payment_amounts(db, document_id));
  // All ids are read before the totals, so no statement is left open while
  // the totals reads run.
  QV_ASSIGN_OR_RETURN(const std::vector<std::string> notes, select_credit_notes_for_original(db, document_id));
  for (const std::string& note : notes) {
    QV_ASSIGN_OR_RETURN(const std::optional<Totals> note_totals, select_document_totals(db, note));
    if (note_totals) amounts.credits.push_back(note_totals->gross);
  }
  return amounts;
}

namespace {

DbResult<std::optional<std::int64_t>> gross_of(const std::optional<std::string>& totals_json) {
  if (!totals_json) return std::optional<std::int64_t>();
  json::JsonResult<Totals> totals = read_totals_from_json_text(*totals_json);
  if (!totals) return unexpected(DbError::json(std::move(totals).error().message));
  return std::optional<std::int64_t>(totals->gross);
}

}  // namespace

DbResult<std::map<std::string, BalanceAmounts>> select_balance_amounts_by_profile(Connection& db,
                                                                                  std::string_view profile_id) {
  std::map<std::string, BalanceAmounts> amounts;
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kBalanceDocumentsSelect));
    QV_TRY(stmt.bind_all(profile_id));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
      QV_ASSIGN_OR_RETURN(const std::optional<std::string> totals, stmt.read_optional_text(1));
      QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> gross, gross_of(totals));
      amounts.insert_or_assign(std::move(id), BalanceAmounts{.gross = gross});
    }
  }
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kBalancePaymentsSelect));
    QV_TRY(stmt.bind_all(profile_id));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(const std::string id, stmt.read_text(0));
      QV_ASSIGN_OR_RETURN(const std::int64_t amount, stmt.read_i64(1));
      amounts[id].payments.push_back(amount);
    }
  }
  // The credit notes that count towards a document of the profile, wherever
  // they are kept.
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kBalanceCreditNotesSelect));
  QV_TRY(stmt.bind_all(profile_id));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return amounts;
    QV_ASSIGN_OR_RETURN(const std::string original, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> totals, stmt.read_optional_text(1));
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> gross, gross_of(totals));
    const auto it = amounts.find(original);
    if (it == amounts.end() || !gross) continue;
    it->second.credits.push_back(*gross);
  }
}

DbResult<std::vector<CurrencySum>> sum_payments_by_currency(Connection& db,
                                                            std::string_view profile_id,
                                                            std::string_view date_prefix) {
  // Summed here in a fixed order rather than by SQLite's SUM, which fails on
  // an overflow part-way that the whole sum would not have.
  // A prefix of digits and hyphens alone (a month, a day) also bounds the
  // dates as a range, which the payments' date index searches first, so
  // that a month's sum reads the month's payments and their documents, not
  // every payment of the profile and its document's row. The LIKE test
  // stays and keeps the meaning; for such a prefix the two agree.
  const bool ranged = !date_prefix.empty() && std::all_of(date_prefix.begin(), date_prefix.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-';
  });
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(ranged ? "SELECT d.currency, p.amount_minor\n"
                          "FROM payments p CROSS JOIN documents d ON d.id = p.document_id\n"
                          "WHERE d.profile_id = ?1 AND p.paid_on LIKE ?2 ESCAPE '\\' AND p.paid_on >= ?3 AND "
                          "p.paid_on < ?4\n"
                          "ORDER BY d.currency, p.paid_on, p.id"
                        : "SELECT d.currency, p.amount_minor\n"
                          "FROM payments p JOIN documents d ON d.id = p.document_id\n"
                          "WHERE d.profile_id = ?1 AND p.paid_on LIKE ?2 ESCAPE '\\'\n"
                          "ORDER BY d.currency, p.paid_on, p.id"));
  if (ranged) {
    // Every text that starts with the prefix sorts from it to the prefix
    // with its last character one higher ('-' and '9' have a successor).
    std::string past(date_prefix);
    past.back() = static_cast<char>(past.back() + 1);
    QV_TRY(stmt.bind_all(profile_id, literal_prefix_pattern(date_prefix), date_prefix, past));
  } else {
    QV_TRY(stmt.bind_all(profile_id, literal_prefix_pattern(date_prefix)));
  }
  std::vector<CurrencySum> sums;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return sums;
    QV_ASSIGN_OR_RETURN(std::string currency, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(const std::int64_t amount, stmt.read_i64(1));
    if (sums.empty() || sums.back().currency != currency) {
      sums.push_back(CurrencySum{.currency = std::move(currency), .amount = 0});
    }
    CurrencySum& sum = sums.back();
    if (!sum.overflow && add_overflows(sum.amount, amount, sum.amount)) {
      sum.amount = 0;
      sum.overflow = true;
    }
  }
}

DbResult<void> delete_payment_row(Connection& db, std::string_view id) {
  return delete_payment_row_at(db, id, now_unix_secs(db));
}

DbResult<void> delete_payment_row_at(Connection& db, std::string_view id, std::int64_t deleted_at) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(record_deletion(db, DeletedKind::payment, id, deleted_at));
  QV_TRY(db.execute("DELETE FROM payments WHERE id = ?1", id));
  if (db.changes() == 0) return unexpected(DbError::not_found());
  QV_TRY(sp.release());
  return {};
}

}  // namespace quorvane
