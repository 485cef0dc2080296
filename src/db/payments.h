#pragma once
// The `payments` table: payments received against documents.
//
// Every function takes the connection from a caller that holds the database
// lock, runs its statements directly on it and opens no transaction; the
// data-pack import wraps its inserts in its own. Which documents may take a
// payment is the caller's rule: these functions store and read what they are
// given. Payments are never updated.
//
// Errors (DbError): a constraint failure (an id already stored, a document id
// that no document has, a NULL in a required field) is Duplicate; a payment
// asked for by id that does not exist is NotFound; a column of another
// storage class is Sqlite; sums beyond 64 bits are Sqlite "integer
// overflow" (the per-document sums are made in our checked arithmetic, in a
// fixed order, never by SQLite's SUM).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/payment.h"
#include "model/status.h"

namespace quorvane {

// The columns map_payment_row reads, in its order.
inline constexpr std::string_view kPaymentColumns =
    "id, document_id, paid_on, amount_minor, method, reference";

// The current row of a statement selecting kPaymentColumns as a Payment.
SqlResult<Payment> map_payment_row(const Statement& stmt);

// Inserts the payment as given, with created_at now.
DbResult<void> insert_payment_row_now(Connection& db, const Payment& payment);
// Inserts the payment with the given created_at (the data-pack import).
DbResult<void> insert_payment_row(Connection& db, const Payment& payment, std::int64_t created_at);

DbResult<Payment> select_payment_by_id(Connection& db, std::string_view id);

// The document's payments by payment date, oldest first (equal dates in the
// order SQLite gives); empty without any. The first row that does not map
// fails the call.
DbResult<std::vector<Payment>> select_payments_by_document(Connection& db,
                                                           std::string_view document_id);

// The amounts of the document's payments in the one order every sum of
// them is made in (payment date, then id), so that whether a sum overflows
// does not depend on the order SQLite happens to read the rows in.
DbResult<std::vector<std::int64_t>> select_payment_amounts(Connection& db,
                                                           std::string_view document_id);

// The amount of the document's latest payment: the last by payment date,
// then by the time it was recorded; none without any payment.
DbResult<std::optional<std::int64_t>> select_latest_payment_amount(Connection& db,
                                                                   std::string_view document_id);

// What the document's open balance is made of (model/status.h adds it up):
// its stored gross total, its payment amounts as select_payment_amounts
// gives them, and the gross totals of the issued or sent documents linked to
// it as credit notes, in row order (a note without totals, a draft or a void
// one adds nothing). NotFound when no document has the id; Json when a
// stored totals column does not read.
DbResult<BalanceAmounts> select_balance_amounts(Connection& db, std::string_view document_id);

// The same for every document of the profile, by document id, read in three
// statements for the whole profile rather than several per document.
DbResult<std::map<std::string, BalanceAmounts>> select_balance_amounts_by_profile(Connection& db,
                                                                                  std::string_view profile_id);

// The three statements of that read (the storage benchmark prints their
// plans): each document of profile ?1 with its totals; the payments of the
// profile's documents, each document's in the order of
// select_payment_amounts; the issued and sent credit notes linked to a
// document of profile ?1, found through the profile's documents and then
// the link's index.
inline constexpr std::string_view kBalanceDocumentsSelect =
    "SELECT d.id, d.totals_json FROM documents d WHERE d.profile_id = ?1";
inline constexpr std::string_view kBalancePaymentsSelect =
    "SELECT p.document_id, p.amount_minor FROM documents d JOIN payments p ON p.document_id = d.id "
    "WHERE d.profile_id = ?1 ORDER BY p.document_id, p.paid_on, p.id";
inline constexpr std::string_view kBalanceCreditNotesSelect =
    "SELECT n.original_doc_id, n.totals_json FROM documents o CROSS JOIN documents n "
    "ON n.original_doc_id = o.id WHERE o.profile_id = ?1 AND n.status IN ('issued', 'sent') "
    "ORDER BY n.rowid";

struct CurrencySum {
  std::string currency;
  std::int64_t amount = 0;
  bool overflow = false;  // the sum left the 64-bit range; amount is then 0
  bool operator==(const CurrencySum&) const = default;
};

// The profile's payments whose date starts with `date_prefix` (say "2025-03"
// for a month), summed per currency of their documents; one entry per
// currency that has such payments, in no set order. A currency whose sum
// would leave the 64-bit range (amounts stored before they were bounded) is
// answered with `overflow` set, so the other currencies still count. The
// prefix is matched
// literally: "%" and "_" in it match only themselves.
DbResult<std::vector<CurrencySum>> sum_payments_by_currency(Connection& db,
                                                            std::string_view profile_id,
                                                            std::string_view date_prefix);

// Deletes the payment. NotFound when no payment has the id.
DbResult<void> delete_payment_row(Connection& db, std::string_view id);
// The same, remembered as deleted at `deleted_at` (when a restore takes
// the other copy's deletion).
DbResult<void> delete_payment_row_at(Connection& db, std::string_view id, std::int64_t deleted_at);

}  // namespace quorvane
