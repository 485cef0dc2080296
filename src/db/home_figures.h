#pragma once
// The narrow reads of the home screen: the few columns its figures and its
// list of open documents need, each document's open balance read from the
// column the schema keeps in step with its totals, payments and credit
// notes (balance_minor, see db/migrations.cc), so that a profile's figures
// read one index and its first page of open documents a page of another,
// never a document's lines, layout or the payments and credit notes
// themselves.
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
#include "model/status.h"

namespace quorvane {

// True when an issued or sent document of the profile holds figures the
// kept balances cannot stand for: a balance that left the 64-bit range
// (or whose payments or credit notes come near it), or stored totals, its
// own or a counted credit note's, whose gross does not read as a whole
// number. The home screen then derives its figures from the documents
// themselves, which says what such a row means (an overflow marked, or the
// totals' own error).
DbResult<bool> profile_has_unkept_balances(Connection& db, std::string_view profile_id);

// One issued or sent document as the home figures count it.
struct HomeFigureRow {
  Purpose purpose = Purpose::other;
  std::string currency{};
  std::optional<std::string> due_date{};
  bool linked = false;                  // a credit note linked to what it corrects
  std::optional<std::int64_t> gross{};  // none without stored totals
  std::int64_t balance_minor = 0;       // gross less payments and linked credit notes

  bool operator==(const HomeFigureRow&) const = default;
};

// The profile's issued and sent documents of a sales or credit type, in
// creation order (created_at, then rowid). Read only when
// profile_has_unkept_balances answers false.
DbResult<std::vector<HomeFigureRow>> select_home_figure_rows(Connection& db,
                                                             std::string_view profile_id);

// One open document as the home screen lists it.
struct HomeOpenBrief {
  std::string id{};
  std::optional<std::string> number_text{};
  std::string party_name{};
  std::optional<std::string> due_date{};
  std::string currency{};

  bool operator==(const HomeOpenBrief&) const = default;
};

// The profile's issued and sent sales documents with an open balance of at
// least one minor unit, soonest due first (due dates byte by byte, a
// prefix before the longer text, undated ones last, ties in creation
// order), the first `limit` of them or all.
DbResult<std::vector<HomeOpenBrief>> select_home_open_briefs(Connection& db,
                                                             std::string_view profile_id,
                                                             std::optional<std::uint32_t> limit);

// The statements of the three reads, for the tests of their query plans.
extern const std::string_view kHomeUnkeptSql;
extern const std::string_view kHomeFigureRowsSql;
extern const std::string_view kHomeOpenBriefsSql;

}  // namespace quorvane
