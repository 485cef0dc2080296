/*
 * Exercises the writing, reading and summing of payment rows against a real database file. The
 * fixture gives each test two profiles and one issued document, "inv", with a gross of 10000, and
 * the tests add payments, credit notes and further documents around it. Balance checks run in
 * stages: storage reads the amounts, the model adds them up into figures, and a last step takes
 * the open balance, so a test can tell at which stage an error arises. The remaining tests cover
 * sums per month and currency, and inserts made inside a caller's transaction.
 */
#include "db/payments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "db/database.h"
#include "db/documents_fixture.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::add_doc;
using testing::add_payment_sql;
using testing::add_profile;
using testing::add_type;
using testing::exec_or_fail;
using testing::int_of;
using testing::totals_with_gross;

// Method and reference are fixed, so a test sets them by hand when they matter. The designated
// initializers must stay in the order in which Payment declares its fields.
Payment payment(std::string id, std::string doc, std::string date, std::int64_t amount) {
  return Payment{.id = std::move(id),
                 .document_id = std::move(doc),
                 .date = std::move(date),
                 .amount = amount,
                 .method = "bank",
                 .reference = std::nullopt};
}

// The document's figures as storage reads them and the model adds them up;
// a failure as its text ("Overflow" for a sum beyond 64 bits).
Result<BalanceFigures, std::string> figures_of(Connection& db, std::string_view id) {
  // The two stages fail with different error types: a storage error gives its text(), a model
  // error its debug_text(). Both end up as strings, so one EXPECT_EQ serves either.
  auto amounts = select_balance_amounts(db, id);
  if (!amounts) return unexpected(amounts.error().text());
  auto figures = balance_figures(*amounts);
  if (!figures) return unexpected(figures.error().debug_text());
  return *figures;
}

// An error from figures_of is passed on unchanged. Taking the balance is a further subtraction
// that can overflow by itself, even when the figures fit.
Result<std::int64_t, std::string> open_balance_of(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(const BalanceFigures figures, figures_of(db, id));
  auto open = open_balance(figures);
  if (!open) return unexpected(open.error().debug_text());
  return *open;
}

// Keeps the order of the list, so comparing the result also checks how the query sorted it.
std::vector<std::string> ids_of(const std::vector<Payment>& payments) {
  std::vector<std::string> ids;
  for (const auto& p : payments) ids.push_back(p.id);
  return ids;
}

// All rows hang on the parents made in SetUp: profiles come first, then their types, then the
// document that names both. "sales2" belongs to the second profile, for tests that must show its
// payments are kept apart.
class Payments : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_database_file(dir_.file("pay.sqlite3"))).value();
    add_profile(db_, "p1");
    add_profile(db_, "p2");
    add_type(db_, {.id = "sales", .profile_id = "p1"});
    add_type(db_, {.id = "credit", .profile_id = "p1", .purpose = "credit", .prefix = "CN-"});
    add_type(db_, {.id = "sales2", .profile_id = "p2"});
    add_doc(db_, {.id = "inv",
                  .profile_id = "p1",
                  .type_id = "sales",
                  .status = "issued",
                  .number_text = "INV-1",
                  .totals_json = totals_with_gross(10000)});
  }
  testing::TempDir dir_;
  // Declared after dir_ so that it is destroyed first: the connection is gone before the folder
  // object that holds its file.
  Connection db_;
};

TEST_F(Payments, InsertReadListAndDelete) {
  // An empty method and a set reference are the opposite of what payment() gives, so the read must
  // return an empty string as such and not as a missing value.
  Payment with_ref = payment("a", "inv", "2025-03-31", 4000);
  with_ref.reference = "wire 17";
  with_ref.method = "";
  // Read before the insert, which makes it a lower bound for the created_at that
  // insert_payment_row_now takes from the clock.
  const std::int64_t before = platform::real_clock().now_unix_secs();
  ASSERT_TRUE(insert_payment_row_now(db_, with_ref));
  ASSERT_TRUE(insert_payment_row(db_, payment("b", "inv", "2025-03-01", -250), 1234));
  ASSERT_TRUE(insert_payment_row(db_, payment("c", "inv", "2025-02-15", 1), 1234));

  EXPECT_EQ(select_payment_by_id(db_, "a").value(), with_ref);
  EXPECT_EQ(select_payment_by_id(db_, "b").value(), payment("b", "inv", "2025-03-01", -250));
  EXPECT_GE(int_of(db_, "SELECT created_at FROM payments WHERE id = 'a'"), before);
  EXPECT_EQ(int_of(db_, "SELECT created_at FROM payments WHERE id = 'b'"), 1234);
  // By payment date, whatever the order of recording.
  EXPECT_EQ(ids_of(select_payments_by_document(db_, "inv").value()),
            (std::vector<std::string>{"c", "b", "a"}));
  // 4000 - 250 + 1 = 3751: a negative payment lowers the paid sum.
  EXPECT_EQ(figures_of(db_, "inv").value().paid, 3751);

  ASSERT_TRUE(delete_payment_row(db_, "b"));
  // Deleting a row that is already gone is an error, not a silent success.
  EXPECT_EQ(delete_payment_row(db_, "b").error().text(), "not found");
  EXPECT_EQ(select_payment_by_id(db_, "b").error().text(), "not found");
  EXPECT_EQ(ids_of(select_payments_by_document(db_, "inv").value()),
            (std::vector<std::string>{"c", "a"}));
}

TEST_F(Payments, ADocumentWithoutPaymentsHasNone) {
  EXPECT_TRUE(select_payments_by_document(db_, "inv").value().empty());
  EXPECT_EQ(figures_of(db_, "inv").value().paid, 0);
  // An unknown document gives an empty list as well, so the list alone cannot tell it from a
  // document without payments.
  EXPECT_TRUE(select_payments_by_document(db_, "no-such-document").value().empty());
}

TEST_F(Payments, RefusalsAndUnreadableRows) {
  ASSERT_TRUE(insert_payment_row_now(db_, payment("a", "inv", "2025-03-01", 5)));
  EXPECT_EQ(insert_payment_row_now(db_, payment("a", "inv", "2025-03-02", 6)).error().text(),
            "refused: duplicate");
  // The id is new here, but no document "ghost" exists. That refusal carries the same text as a
  // repeated id, so callers cannot tell the two apart by the message.
  EXPECT_EQ(insert_payment_row_now(db_, payment("b", "ghost", "2025-03-02", 6)).error().text(),
            "refused: duplicate");
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM payments"), 1);

  // Each update puts a value of the wrong storage type into the one payment row. The index in the
  // expected error is the column's zero-based place in the select.
  struct Case {
    std::string_view update;
    std::string_view error;
  };
  constexpr Case kCases[] = {
      {.update = "UPDATE payments SET amount_minor = 'five'",
       .error = "sqlite error: Invalid column type Text at index: 3, name: amount_minor"},
      {.update = "UPDATE payments SET amount_minor = 2.5",
       .error = "sqlite error: Invalid column type Real at index: 3, name: amount_minor"},
      {.update = "UPDATE payments SET reference = X'00'",
       .error = "sqlite error: Invalid column type Blob at index: 5, name: reference"},
  };
  for (const auto& c : kCases) {
    // The savepoint undoes the bad value, so each case starts from the readable row. ROLLBACK TO
    // leaves the savepoint open, hence the RELEASE after it.
    ASSERT_TRUE(db_.execute_batch("SAVEPOINT c"));
    exec_or_fail(db_, c.update);
    EXPECT_EQ(select_payment_by_id(db_, "a").error().text(), c.error);
    // One unreadable row fails the whole list with the same error instead of being left out.
    EXPECT_EQ(select_payments_by_document(db_, "inv").error().text(), c.error);
    ASSERT_TRUE(db_.execute_batch("ROLLBACK TO c; RELEASE c;"));
  }
}

TEST_F(Payments, OpenBalanceCountsPaymentsAndIssuedCreditNotes) {
  add_payment_sql(db_, "pay", "inv", "2025-03-01", 3000);
  add_doc(db_, {.id = "cn-issued",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "issued",
                .number_text = "CN-1",
                .totals_json = totals_with_gross(2000),
                .original_doc_id = "inv"});
  // A draft credit note does not count, nor does the void one below. The sent one counts by its
  // status but has no totals, so it takes nothing off and causes no error.
  add_doc(db_, {.id = "cn-draft",
                .profile_id = "p1",
                .type_id = "credit",
                .totals_json = totals_with_gross(700),
                .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-void",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "void",
                .number_text = "CN-2",
                .totals_json = totals_with_gross(900),
                .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-no-totals",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "sent",
                .number_text = "CN-3",
                .original_doc_id = "inv"});
  // 10000 gross - 3000 paid - 2000 from cn-issued = 5000. Counting the draft would give 4300,
  // counting the void note 4100.
  EXPECT_EQ(open_balance_of(db_, "inv").value(), 5000);

  add_payment_sql(db_, "over", "inv", "2025-03-02", 6000);
  // 5000 - 6000 = -1000: an overpaid document has a negative balance, which is not cut off at
  // zero.
  EXPECT_EQ(open_balance_of(db_, "inv").value(), -1000);

  // A draft has no totals: only its payments and credits count.
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  EXPECT_EQ(open_balance_of(db_, "draft").value(), 0);
  EXPECT_EQ(open_balance_of(db_, "ghost").error(), "not found");

  // The JSON is cut short in a credit note that counts. The balance of "inv" then fails as a whole
  // rather than treating the note as zero.
  exec_or_fail(db_, "UPDATE documents SET totals_json = '{\"gross\":' WHERE id = 'cn-issued'");
  EXPECT_TRUE(open_balance_of(db_, "inv").error().starts_with("json error: "));
}

// Sums that leave the 64-bit range are refused, never wrapped.
TEST_F(Payments, SumsBeyondSixtyFourBitsAreRefused) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  add_doc(db_, {.id = "big",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-2",
                .totals_json = totals_with_gross(-kMax)});
  // The lowest 64-bit value is -kMax - 1, and -kMax - 2 lies one below it. The payments add up to
  // just 2, so it is the subtraction from the gross that overflows.
  add_payment_sql(db_, "x", "big", "2025-03-01", 2);
  EXPECT_EQ(open_balance_of(db_, "big").error(), "Overflow");

  // Now the payments themselves pass the limit, 2 + kMax, so the figures already fail and no
  // balance is reached.
  add_payment_sql(db_, "y", "big", "2025-03-02", kMax);
  EXPECT_EQ(figures_of(db_, "big").error(), "Overflow");

  // The two credit notes add up to kMax + 1. Each fits alone, so this covers the sum of credits,
  // on a document that has no payments.
  add_doc(db_, {.id = "cn1",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "issued",
                .number_text = "CN-1",
                .totals_json = totals_with_gross(kMax),
                .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn2",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "issued",
                .number_text = "CN-2",
                .totals_json = totals_with_gross(1),
                .original_doc_id = "inv"});
  EXPECT_EQ(open_balance_of(db_, "inv").error(), "Overflow");
}

TEST_F(Payments, MonthSumsPerCurrency) {
  // Moves "inv" to USD; the documents added below keep the fixture's EUR, so profile p1 has
  // payments in two currencies.
  exec_or_fail(db_, "UPDATE documents SET currency = 'USD' WHERE id = 'inv'");
  add_doc(db_, {.id = "eur1",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-2"});
  add_doc(db_, {.id = "eur2",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-3"});
  add_doc(db_, {.id = "other",
                .profile_id = "p2",
                .type_id = "sales2",
                .status = "issued",
                .number_text = "INV-1"});
  add_payment_sql(db_, "1", "inv", "2025-03-31", 100);
  add_payment_sql(db_, "2", "eur1", "2025-03-01", 20);
  add_payment_sql(db_, "3", "eur2", "2025-03-15", 3);
  add_payment_sql(db_, "4", "eur2", "2025-02-28", 4000);
  add_payment_sql(db_, "5", "other", "2025-03-10", 50000);

  auto sums = sum_payments_by_currency(db_, "p1", "2025-03").value();
  // Sorted here so that the test does not depend on the order in which the currencies come back.
  std::sort(sums.begin(), sums.end(),
            [](const auto& a, const auto& b) { return a.currency < b.currency; });
  // EUR is 20 + 3 = 23 across two documents. The 4000 falls in February and the 50000 belongs to
  // p2, so neither shows up.
  EXPECT_EQ(sums, (std::vector<CurrencySum>{{.currency = "EUR", .amount = 23},
                                            {.currency = "USD", .amount = 100}}));
  EXPECT_TRUE(sum_payments_by_currency(db_, "p1", "2025-04").value().empty());
  // The prefix is taken literally: wildcards in it match only themselves.
  EXPECT_TRUE(sum_payments_by_currency(db_, "p1", "2025_03").value().empty());
  EXPECT_TRUE(sum_payments_by_currency(db_, "p1", "%").value().empty());
  // An empty prefix matches every date. February's 4000 then joins EUR, which adds no further
  // currency, so the count stays at two.
  EXPECT_EQ(sum_payments_by_currency(db_, "p1", "").value().size(), 2u);
}

// Amounts stored before they were bounded can overflow one currency's sum;
// that currency is marked and the others are still summed.
TEST_F(Payments, AMonthSumBeyondSixtyFourBitsMarksOnlyItsCurrency) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  exec_or_fail(db_, "UPDATE documents SET currency = 'USD' WHERE id = 'inv'");
  add_doc(db_, {.id = "eur1",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-2"});
  add_payment_sql(db_, "1", "inv", "2025-03-01", kMax);
  add_payment_sql(db_, "2", "inv", "2025-03-02", 1);
  // Taken together the three amounts would fit again, kMax + 1 - 5 = kMax - 4. The currency is
  // still marked, because the sum had left the range on the way.
  add_payment_sql(db_, "3", "inv", "2025-03-03", -5);
  add_payment_sql(db_, "4", "eur1", "2025-03-04", 20);
  auto sums = sum_payments_by_currency(db_, "p1", "2025-03").value();
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.currency < b.currency; });
  // A marked currency carries the amount 0, so a reader must look at overflow before using the
  // amount.
  EXPECT_EQ(sums, (std::vector<CurrencySum>{{.currency = "EUR", .amount = 20},
                                            {.currency = "USD", .amount = 0, .overflow = true}}));
}

TEST_F(Payments, InsertsJoinTheCallersTransaction) {
  {
    // Leaves its scope without a commit, which rolls back. Both rows vanish only if the inserts
    // did not commit on their own.
    auto tx = Transaction::begin(db_).value();
    ASSERT_TRUE(insert_payment_row(db_, payment("a", "inv", "2025-03-01", 1), 7));
    ASSERT_TRUE(insert_payment_row(db_, payment("b", "inv", "2025-03-01", 1), 7));
  }
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM payments"), 0);
}

}  // namespace
}  // namespace quorvane
