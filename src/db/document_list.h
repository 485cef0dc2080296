#pragma once
// The records list read a page at a time from `document_list`, the narrow
// rows the schema keeps beside the documents (db/migrations.cc, step 10):
// sorted by any column, filtered by text, status, what is issued and what
// expires soon, each page found through the indexes over those rows
// (db/indexes.cc), so that a page costs its own rows and not the
// profile's, wherever it stands in the list.
//
// The order is the records screen's: by the column's value in the list's
// collation (db/list_sql.h; numbers by value), rows without a value last
// in either direction, rows of equal value in list order (newest first:
// creation time, then insertion, both descending). A document without a
// number sorts by the text the list shows for it (`draft_number`); by
// type, documents sort by their type's name; by status, in the order
// draft, issued, sent, paid, part paid, overdue, void, the status being
// the one derived for the day asked.
//
// Functions take the connection from a caller that holds the database
// lock, run their statements on it without a transaction of their own and
// write nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/document_briefs.h"
#include "db/error.h"
#include "db/indexes.h"
#include "db/sqlite.h"
#include "model/status.h"
#include "util/enum_names.h"

namespace quorvane {

// The columns the list sorts by, under the page's names.
enum class ListColumn : std::uint8_t { number, type, party, issue, due, valid, signer, total, status };

template <>
struct EnumTraits<ListColumn> {
  static constexpr std::array<std::pair<ListColumn, std::string_view>, 9> names{{
      {ListColumn::number, "number"},
      {ListColumn::type, "type"},
      {ListColumn::party, "party"},
      {ListColumn::issue, "issue"},
      {ListColumn::due, "due"},
      {ListColumn::valid, "valid"},
      {ListColumn::signer, "signer"},
      {ListColumn::total, "total"},
      {ListColumn::status, "status"},
  }};
};

enum class ListDirection : std::uint8_t { asc, desc };

template <>
struct EnumTraits<ListDirection> {
  static constexpr std::array<std::pair<ListDirection, std::string_view>, 2> names{
      {{ListDirection::asc, "asc"}, {ListDirection::desc, "desc"}}};
};

struct ListSort {
  ListColumn column = ListColumn::number;
  ListDirection direction = ListDirection::asc;

  bool operator==(const ListSort&) const = default;
};

// What to list of one profile, and which part of it.
struct ListQuery {
  std::string profile_id{};
  std::string today{};  // "YYYY-MM-DD": the day statuses are derived for
  // Only the documents whose number text, party name or reference holds
  // this text as the list's text filter finds it (already trimmed and
  // lower-cased); empty: no text filter.
  std::string needle{};
  std::optional<DerivedStatus> status{};  // only documents of this derived status
  bool issued_only = false;               // no drafts
  // Only issued and sent documents whose own layout prints their
  // valid-until date, valid from `today` to this day, both included.
  std::optional<std::string> expiring_until{};
  std::optional<ListSort> sort{};  // none: list order
  std::string draft_number{};      // what a document without a number sorts by
  // The rows from `offset` on, `limit` of them (all without), counted from
  // the list's end when `from_end` (the page's rows still in list order).
  std::uint32_t offset = 0;
  std::optional<std::uint32_t> limit{};
  bool from_end = false;
  // Whether the index of one- and two-character searches is up to date
  // (bring_short_search_up_to_date), so that such a search is counted and
  // read through it.
  bool short_index = false;
  // How many rows the filters keep, when counted already
  // (count_document_list): none keeps a page from being read at all, and
  // few are read from what the filters' own index finds rather than by a
  // walk of the order's index.
  std::optional<std::int64_t> matched{};
};

// One listed document: its brief, as far as the kept row holds it (the
// members a list shows: no purpose, reference or original; the stored
// gross as the totals' only figure, and only where the document shows a
// total; whether its layout prints its valid-until and due dates), and the
// status derived for the day asked.
struct ListRow {
  DocumentBrief brief{};
  DerivedStatus derived_status = DerivedStatus::draft;

  bool operator==(const ListRow&) const = default;
};

// The indexes a page is read through, made at open with the other access
// indexes (db/indexes.h): per profile, by creation; by state; by type; and
// per column sorted by its value, one index each way (read backwards, an
// index gives the other way's ties oldest first).
std::span<const AccessIndex> document_list_indexes();

// Whether any of the profile's documents has a list row the list cannot
// stand for (see step 10 of db/migrations.cc): the listing then derives
// them from the documents themselves.
DbResult<bool> profile_has_unlisted_rows(Connection& db, std::string_view profile_id);

// The page of the list `query` asks for, in list order.
DbResult<std::vector<ListRow>> select_document_list_page(Connection& db, const ListQuery& query);

// How many documents the list holds with the query's filters; without
// any, the kept count of the profile's rows.
DbResult<std::int64_t> count_document_list(Connection& db, const ListQuery& query);

// The statements a page of `query` runs, in the order it may run them
// (one per stretch of the order; read from the filters' candidates where
// `matched` says they are few), and those its count runs, for the tests of
// their query plans.
std::vector<std::string> document_list_count_selects(const ListQuery& query);
std::vector<std::string> document_list_page_selects(Connection& db, const ListQuery& query);

}  // namespace quorvane
