#pragma once
// The narrow reads of the home screen: its figures from the rows the schema
// keeps per profile and currency (home_currency_figures) and per due date
// (home_due_balances) in step with every document, its payments and credit
// notes (see db/migrations.cc), and its list of open documents from the
// column that keeps each document's open balance (balance_minor), so that
// the figures read a row a currency and a row a past due date, and the
// first page of open documents a page of an index, never the profile's
// documents one by one.
//
// Every function takes the connection from a caller that holds the database
// lock, runs its statements on it without a transaction of its own and
// writes nothing. Errors as in db/document_briefs.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// True when the profile holds figures the kept rows cannot stand for: an
// issued or sent document whose balance left the 64-bit range (or whose
// payments or credit notes come near it), or whose stored totals, its own
// or a counted credit note's, have a gross that does not read as a whole
// number; or a currency whose amounts' magnitudes are so large that a sum
// of them could leave the 64-bit range; or a row of the records list whose
// state is unknown (its document does not read), since the open list is
// read through the list's states. The home screen then derives its
// figures from the documents themselves, which says what such a row means
// (an overflow marked, or the totals' own error).
DbResult<bool> profile_has_unkept_balances(Connection& db, std::string_view profile_id);

// What is owed in one currency: the balances of the issued and sent sales
// documents that still owe. A balance below zero (overpaid, or credited
// beyond its gross) adds nothing, and a credit note that corrects no
// document is the customer's credit, not less owed by the others.
struct HomeCurrencyFigure {
  std::string currency{};
  std::optional<std::int64_t> receivable_minor{};  // none: the sum leaves the 64-bit range

  bool operator==(const HomeCurrencyFigure&) const = default;
};

// One row for each currency in which the profile has such a document, in
// the order their earliest documents were made (created_at, then rowid).
// Read only when profile_has_unkept_balances answers false, which rules out
// a sum that leaves the 64-bit range.
DbResult<std::vector<HomeCurrencyFigure>> select_home_currency_figures(Connection& db,
                                                                       std::string_view profile_id);

// What is overdue in one currency: the open balances of the issued and sent
// sales documents due before today.
struct HomeOverdueFigure {
  std::string currency{};
  std::optional<std::int64_t> overdue_minor{};  // none: the sum leaves the 64-bit range

  bool operator==(const HomeOverdueFigure&) const = default;
};

// One row for each currency with a document still open and due before
// `today` ("YYYY-MM-DD", compared byte by byte), in the order of the
// earliest such due date (then the currency's bytes). Read only when
// profile_has_unkept_balances answers false, as above.
DbResult<std::vector<HomeOverdueFigure>> select_home_overdue_figures(Connection& db, std::string_view profile_id,
                                                                     std::string_view today);

// One open document as the home screen lists it.
struct HomeOpenBrief {
  std::string id{};
  std::optional<std::string> number_text{};
  std::string party_name{};
  std::optional<std::string> due_date{};
  std::string currency{};

  bool operator==(const HomeOpenBrief&) const = default;
};

// Where a row stands in home's open list: its due date (none: undated),
// then when it was made, then its rowid, which no two rows share.
struct HomeOpenKey {
  std::optional<std::string> due_date{};
  std::int64_t created_at = 0;
  std::int64_t rowid = 0;
};

// The key of the profile's document `document_id`, open or not (a page
// may end on a document paid since); none when the profile has no such
// document.
DbResult<std::optional<HomeOpenKey>> select_home_open_key(Connection& db, std::string_view profile_id,
                                                          std::string_view document_id);

// The profile's issued and sent sales documents with an open balance of at
// least one minor unit, soonest due first (due dates byte by byte, a
// prefix before the longer text, undated ones last, ties in creation
// order and then in rowid order), the first `limit` of them or all, from
// just after `after` (or from the start). Each page is read from its key
// on, so a deep page costs what the first does.
DbResult<std::vector<HomeOpenBrief>> select_home_open_briefs(Connection& db, std::string_view profile_id,
                                                             std::optional<std::uint32_t> limit,
                                                             const std::optional<HomeOpenKey>& after = std::nullopt);

// How many documents select_home_open_briefs lists in all, from the count
// the schema keeps per profile (home_open_counts). Read only when
// profile_has_unkept_balances answers false, as the figures are.
DbResult<std::int64_t> count_home_open_briefs(Connection& db, std::string_view profile_id);

// The statements of the reads, for the tests of their query plans.
extern const std::string_view kHomeUnkeptSql;
extern const std::string_view kHomeCurrencyFiguresSql;
extern const std::string_view kHomeOverdueFiguresSql;
extern const std::string_view kHomeOpenBriefsSql;
extern const std::string_view kHomeOpenUndatedBriefsSql;
extern const std::string_view kHomeOpenCountSql;

}  // namespace quorvane
