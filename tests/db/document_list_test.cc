// The records list read a page at a time from its kept rows: every page of
// every sorted or filtered list, read forwards or from the end, is the
// matching stretch of the whole list sorted in memory by the same rules.

#include "db/document_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/fault.h"
#include "db/list_sql.h"
#include "db/short_search.h"
#include "documents_fixture.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::add_profile;
using testing::add_type;
using testing::TypeRow;

constexpr std::string_view kToday = "2026-03-01";
constexpr std::string_view kDraftNumber = "Draft";

// Names that the collation orders apart from a byte order: accents and
// case ignored, numbers by value, Arabic, blanks and spaces only.
constexpr std::array<std::string_view, 12> kNames{
    "\xc3\x89mile",                              // Émile
    "emile",
    "Zo\xc3\xab",                                // Zoë
    "zoe 10",
    "zoe 9",
    "\xd8\xb4\xd8\xb1\xd9\x83\xd8\xa9 \xd8\xa3",  // شركة أ
    "\xd8\xa3\xd8\xad\xd9\x85\xd8\xaf",          // أحمد
    "\xd9\x85\xd8\xb1\xd9\x88\xd8\xa9",          // مروة
    "",
    "Andr\xc3\xa9",                              // André
    "andre",
    "B",
};

class DocumentListOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database_file(dir_.file("books.sqlite3"));
    ASSERT_TRUE(opened) << opened.error().text();
    db_.emplace(std::move(*opened));
    ASSERT_TRUE(use_list_collation(*db_, "fr_FR"));
    Connection& db = *db_;
    add_profile(db, "p");
    add_profile(db, "other");
    add_type(db, TypeRow{.id = "Facture", .profile_id = "p"});
    add_type(db, TypeRow{.id = "avoir", .profile_id = "p", .purpose = "credit"});
    add_type(db, TypeRow{.id = "\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88\xd8\xb1\xd8\xa9", .profile_id = "p"});  // فاتورة
    add_type(db, TypeRow{.id = "x", .profile_id = "other"});
    testing::exec_or_fail(db,
                          "INSERT INTO signers(id, profile_id, name, sort_order, created_at, updated_at) VALUES "
                          "('s1', 'p', ' \xc3\x89lise ', 0, 1, 1), ('s2', 'p', 'bob', 1, 1, 1)");
    const std::array<std::string_view, 3> types{"Facture", "avoir", "\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88\xd8\xb1\xd8\xa9"};
    const std::array<std::string_view, 4> statuses{"draft", "issued", "sent", "void"};
    // 300 documents: created in a few shared seconds so that ties meet;
    // pairs of numbers differ only in case.
    for (int i = 0; i < 300; ++i) {
      const std::string status(statuses[static_cast<std::size_t>(i * 7 % 4)]);
      const bool draft = status == "draft";
      const std::string number =
          draft ? "" : (i % 2 == 0 ? "INV-" : "inv-") + std::to_string(i / 2) + (i % 5 == 0 ? "" : "b");
      const std::string name(kNames[static_cast<std::size_t>(i * 5 % kNames.size())]);
      const std::string due = i % 4 == 0 ? "" : "2026-0" + std::to_string(1 + i % 5) + "-1" + std::to_string(i % 3);
      const std::string issuer =
          draft ? "NULL" : "'{\"signer\":{\"name\":\"" + std::string(kNames[static_cast<std::size_t>(i % 7)]) + "\"}}'";
      const std::string gross = i % 6 == 0 ? "NULL" : "'{\"net\":0,\"discount\":0,\"tax\":0,\"gross\":" +
                                                          std::to_string((i * 37) % 50 * 100) + ",\"breakdown\":[]}'";
      auto r = db.execute(
          "INSERT INTO documents(id, profile_id, type_id, number_text, status, imported_duplicate, party_json, "
          "issuer_json, currency, issue_date, due_date, valid_until, reference, signer_id, lines_json, totals_json, "
          "layout_snapshot_json, created_at, updated_at) VALUES (?1, 'p', ?2, ?3, ?4, 0, json_object('name', ?5), " +
              issuer + ", 'EUR', ?6, ?7, NULL, ?8, ?9, '[{}]', " + gross + ", ?10, ?11, ?11)",
          "d" + std::to_string(i), std::string(types[static_cast<std::size_t>(i % 3)]),
          draft ? std::optional<std::string>() : std::optional<std::string>(number), status, name,
          "2026-0" + std::to_string(1 + i % 2) + "-0" + std::to_string(1 + i % 9),
          due.empty() ? std::optional<std::string>() : std::optional<std::string>(due),
          i % 10 == 0 ? std::optional<std::string>("PO " + std::to_string(i)) : std::nullopt,
          i % 2 == 0 ? std::optional<std::string>("s2") : std::nullopt, std::string(testing::kMinimalLayoutJson),
          std::int64_t{i / 4});
      ASSERT_TRUE(r) << r.error().message;
    }
    // A payment makes one invoice part paid.
    testing::add_payment_sql(db, "pay", "d3", "2026-01-02", 100);
  }

  ListQuery query() const {
    return ListQuery{
        .profile_id = "p", .today = std::string(kToday), .draft_number = std::string(kDraftNumber)};
  }

  std::vector<ListRow> page(const ListQuery& q) {
    auto rows = select_document_list_page(*db_, q);
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? *rows : std::vector<ListRow>{};
  }

  // The value a row sorts by in `column`, as a text for the collation or
  // a number (status rank, total); empty when the row has none.
  struct Key {
    bool empty = false;
    std::string text{};
    std::int64_t number = 0;
  };

  Key key_of(const ListRow& r, ListColumn column) const {
    const auto text = [](const std::optional<std::string>& t) { return Key{.empty = t.value_or("").empty(), .text = t.value_or("")}; };
    switch (column) {
      case ListColumn::number: return r.brief.number_text ? text(r.brief.number_text) : Key{.text = std::string(kDraftNumber)};
      case ListColumn::type: return Key{.text = r.brief.type_id};
      case ListColumn::party: return text(r.brief.party_name);
      case ListColumn::issue: return text(r.brief.issue_date);
      case ListColumn::due: return text(r.brief.due_date);
      case ListColumn::valid: return text(r.brief.valid_until);
      case ListColumn::signer: {
        std::string name = r.brief.status == Status::draft ? (r.brief.signer_id == "s2" ? "bob" : " \xc3\x89lise ")
                                                     : r.brief.signer_name.value_or("");
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        return text(name);
      }
      case ListColumn::total:
        return Key{.empty = !r.brief.totals, .number = r.brief.totals ? r.brief.totals->gross : 0};
      case ListColumn::status: {
        constexpr std::array kRanks{DerivedStatus::draft, DerivedStatus::issued,    DerivedStatus::sent,
                                    DerivedStatus::paid,  DerivedStatus::part_paid, DerivedStatus::overdue,
                                    DerivedStatus::void_};
        return Key{.number = std::ranges::find(kRanks, r.derived_status) - kRanks.begin()};
      }
    }
    return {};
  }

  // The whole list sorted in memory: empty values last either way, equal
  // ones in list order.
  std::vector<std::string> sorted_whole(std::vector<ListRow> rows, ListSort sort) const {
    const ListCollator collator("fr_FR");
    const bool desc = sort.direction == ListDirection::desc;
    std::ranges::stable_sort(rows, [&](const ListRow& a, const ListRow& b) {
      const Key x = key_of(a, sort.column);
      const Key y = key_of(b, sort.column);
      if (x.empty != y.empty) return y.empty;
      if (x.empty) return false;
      const int c = sort.column == ListColumn::total || sort.column == ListColumn::status
                        ? (x.number < y.number ? -1 : (x.number == y.number ? 0 : 1))
                        : collator.compare(x.text, y.text);
      return desc ? c > 0 : c < 0;
    });
    std::vector<std::string> ids;
    for (const ListRow& r : rows) ids.push_back(r.brief.id);
    return ids;
  }

  static std::vector<std::string> ids_of(const std::vector<ListRow>& rows) {
    std::vector<std::string> ids;
    for (const ListRow& r : rows) ids.push_back(r.brief.id);
    return ids;
  }

  // Reads the list of `q` in pages of `size` from the front, and again
  // from the end, and checks both against `whole`.
  void expect_pages(ListQuery q, const std::vector<std::string>& whole, std::uint32_t size) {
    std::vector<std::string> forwards;
    std::vector<std::string> backwards;
    for (std::uint32_t at = 0; at < whole.size() + size; at += size) {
      q.offset = at;
      q.limit = size;
      q.from_end = false;
      const std::vector<std::string> front = ids_of(page(q));
      forwards.insert(forwards.end(), front.begin(), front.end());
      q.from_end = true;
      const std::vector<std::string> back = ids_of(page(q));
      backwards.insert(backwards.begin(), back.begin(), back.end());
    }
    EXPECT_EQ(forwards, whole);
    EXPECT_EQ(backwards, whole);
    auto counted = count_document_list(*db_, q);
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, static_cast<std::int64_t>(whole.size()));
  }

  testing::TempDir dir_;
  std::optional<Connection> db_;
};

TEST_F(DocumentListOrder, EveryColumnEachWayPagesAsTheWholeListSorts) {
  const std::vector<ListRow> all = page(query());
  ASSERT_EQ(all.size(), 300u);
  // List order: newest first, later rows first among equal times.
  EXPECT_EQ(all.front().brief.id, "d299");
  EXPECT_EQ(all.back().brief.id, "d0");
  for (const auto& [column, name] : EnumTraits<ListColumn>::names) {
    for (const ListDirection direction : {ListDirection::asc, ListDirection::desc}) {
      SCOPED_TRACE(std::string(name) + (direction == ListDirection::desc ? " desc" : " asc"));
      ListQuery q = query();
      q.sort = ListSort{column, direction};
      const std::vector<std::string> whole = sorted_whole(all, *q.sort);
      EXPECT_EQ(ids_of(page(q)), whole);
      expect_pages(q, whole, 37);
    }
  }
}

TEST_F(DocumentListOrder, FiltersKeepTheSortedOrderOfWhatTheyFind) {
  const std::vector<ListRow> all = page(query());
  struct Case {
    std::string_view name;
    std::function<void(ListQuery&)> set;
    std::function<bool(const ListRow&)> keeps;
  };
  const std::vector<Case> cases{
      {"text", [](ListQuery& q) { q.needle = "zoe"; },
       [](const ListRow& r) { return r.brief.party_name.starts_with("zoe"); }},
      {"number text", [](ListQuery& q) { q.needle = "inv-1"; },
       [](const ListRow& r) {
         std::string n = r.brief.number_text.value_or("");
         std::ranges::transform(n, n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
         return n.find("inv-1") != std::string::npos;
       }},
      {"overdue", [](ListQuery& q) { q.status = DerivedStatus::overdue; },
       [](const ListRow& r) { return r.derived_status == DerivedStatus::overdue; }},
      {"part paid", [](ListQuery& q) { q.status = DerivedStatus::part_paid; },
       [](const ListRow& r) { return r.derived_status == DerivedStatus::part_paid; }},
      {"issued only", [](ListQuery& q) { q.issued_only = true; },
       [](const ListRow& r) { return r.derived_status != DerivedStatus::draft; }},
  };
  for (const Case& c : cases) {
    for (const ListSort sort : {ListSort{ListColumn::party, ListDirection::asc},
                                ListSort{ListColumn::status, ListDirection::desc},
                                ListSort{ListColumn::number, ListDirection::desc}}) {
      SCOPED_TRACE(std::string(c.name) + " by " + std::string(enum_name(sort.column)));
      std::vector<ListRow> kept;
      std::ranges::copy_if(all, std::back_inserter(kept), c.keeps);
      ASSERT_FALSE(kept.empty());
      ListQuery q = query();
      c.set(q);
      q.sort = sort;
      expect_pages(q, sorted_whole(kept, sort), 11);
    }
  }
}

// The status a list row carries is the one derived from the document's
// figures for the day asked: a due date passing makes an owed invoice
// overdue, a payment part paid, a payment of the rest paid.
TEST_F(DocumentListOrder, KeptRowsFollowPaymentsTheDayAndChanges) {
  const auto status_of = [&](std::string_view id, std::string_view today) {
    ListQuery q = query();
    q.today = std::string(today);
    for (const ListRow& r : page(q)) {
      if (r.brief.id == id) return r.derived_status;
    }
    ADD_FAILURE() << id << " not listed";
    return DerivedStatus::draft;
  };
  // d3: issued, due 2026-04-10, 1 of 11 hundreds paid.
  EXPECT_EQ(status_of("d3", "2026-04-10"), DerivedStatus::part_paid);
  EXPECT_EQ(status_of("d3", "2026-04-11"), DerivedStatus::overdue);
  testing::add_payment_sql(*db_, "rest", "d3", "2026-01-03", 1000);
  EXPECT_EQ(status_of("d3", "2026-04-11"), DerivedStatus::paid);
  ASSERT_TRUE(db_->execute("DELETE FROM payments"));
  EXPECT_EQ(status_of("d3", "2026-04-11"), DerivedStatus::overdue);
  EXPECT_EQ(status_of("d3", "2026-04-10"), DerivedStatus::issued);
  // The kept count follows the rows, every change of one included.
  ASSERT_TRUE(db_->execute("DELETE FROM documents WHERE id = 'd3'"));
  ASSERT_TRUE(db_->execute("UPDATE documents SET party_json = json_object('name', 'x') WHERE id = 'd4'"));
  auto counted = count_document_list(*db_, query());
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, 299);
}

// A page reads its rows through the list's indexes, never by sorting the
// profile's rows: no statement of any sorted page builds a sorter.
TEST_F(DocumentListOrder, PagesReadThroughIndexesWithoutSorting) {
  for (const auto& [column, name] : EnumTraits<ListColumn>::names) {
    for (const ListDirection direction : {ListDirection::asc, ListDirection::desc}) {
      ListQuery q = query();
      q.sort = ListSort{column, direction};
      q.limit = 50;
      q.from_end = direction == ListDirection::desc;
      for (const std::string& sql : document_list_page_selects(*db_, q)) {
        // Documents of a type without a name, which the screens never
        // make, are few and read in list order by a sort of their own.
        if (sql.find("t.name = ''") != std::string::npos) continue;
        auto plan = db_->prepare("EXPLAIN QUERY PLAN " + sql);
        ASSERT_TRUE(plan) << plan.error().message;
        std::string text;
        for (;;) {
          auto row = plan->step();
          ASSERT_TRUE(row);
          if (!*row) break;
          text += *plan->read_text(3) + "\n";
        }
        EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << name << ": " << sql << "\n" << text;
      }
    }
  }
}

// A filtered page and its count reach the rows the filters keep through
// an index: a search of one or two characters and a status are counted
// without walking the list, and a page of few such rows reads them from
// the filters' own index, putting only them in order. None scans the list.
TEST_F(DocumentListOrder, FilteredPagesAndCountsReadTheirRowsThroughAnIndex) {
  const auto plan_of = [&](const std::string& sql) {
    std::string text;
    auto plan = db_->prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(plan) << plan.error().message;
    if (!plan) return text;
    for (;;) {
      auto row = plan->step();
      if (!row || !*row) break;
      text += *plan->read_text(3) + "\n";
    }
    return text;
  };
  struct Case {
    std::string needle;
    std::optional<DerivedStatus> status;
    std::string_view counted_by;
  };
  const Case cases[] = {
      {"gl", std::nullopt, "SEARCH document_short_search_counts USING PRIMARY KEY (profile_id=? AND gram=?)"},
      {"g", DerivedStatus::issued, "SEARCH g USING PRIMARY KEY (gram=?)"},
      {"", DerivedStatus::overdue, "SEARCH document_list USING COVERING INDEX idx_list_state (profile_id=? AND "
                                   "list_state=?)"},
      {"lobe", std::nullopt, "SCAN document_search VIRTUAL TABLE INDEX"},
  };
  for (const Case& c : cases) {
    ListQuery q = query();
    q.needle = c.needle;
    q.status = c.status;
    q.short_index = true;
    q.limit = 50;
    SCOPED_TRACE(c.needle);
    std::string counted;
    for (const std::string& sql : document_list_count_selects(q)) counted += plan_of(sql);
    EXPECT_NE(counted.find(c.counted_by), std::string::npos) << counted;
    EXPECT_EQ(counted.find("SCAN document_list"), std::string::npos) << counted;
    q.matched = 1;
    for (const std::string& sql : document_list_page_selects(*db_, q)) {
      const std::string read = plan_of(sql);
      EXPECT_NE(read.find("SEARCH document_list USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos)
          << sql << "\n" << read;
      EXPECT_EQ(read.find("SCAN document_list"), std::string::npos) << sql << "\n" << read;
    }
  }
}

// Indexing the marked rows is all or nothing: whichever step of it fails,
// the index and its marks stay as they were and the failure is answered,
// and the next try indexes every row.
TEST_F(DocumentListOrder, TheShortSearchIndexIsBroughtUpToDateWholeOrNotAtAll) {
  Connection& db = *db_;
  const auto state = [&] {
    std::vector<std::string> rows;
    for (const char* table : {"document_short_search", "document_short_search_counts", "document_short_search_rows",
                              "document_short_search_stale"}) {
      for (const std::string& row : testing::rows_of(db, std::string("SELECT * FROM ") + table)) rows.push_back(row);
    }
    return rows;
  };
  // A few rows written since the index was last brought up to date.
  ASSERT_TRUE(bring_short_search_up_to_date(db));
  ASSERT_TRUE(db.execute("UPDATE documents SET reference = 'Zw ' || rowid WHERE rowid IN (SELECT rowid FROM documents "
                         "ORDER BY rowid LIMIT 3)"));
  const std::vector<std::string> before = state();
  ASSERT_EQ(testing::rows_of(db, "SELECT COUNT(*) FROM document_short_search_stale"), std::vector<std::string>{"3"});
  for (std::uint64_t nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    bool fired = false;
    {
      ScopedDbFault fault({.nth = nth, .code = SQLITE_FULL, .sites = kDbApiFaultSites, .persist = FaultPersist::No});
      const bool done = bring_short_search_up_to_date(db);
      fired = db_fault_fired();
      EXPECT_EQ(done, !fired);
    }
    if (!fired) break;
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(state(), before);
  }
  EXPECT_TRUE(testing::rows_of(db, "SELECT doc_rowid FROM document_short_search_stale").empty());
  EXPECT_EQ(testing::rows_of(db, "SELECT n FROM document_short_search_counts WHERE gram = 'zw'"),
            std::vector<std::string>{"3"});
}

// Lists kept in one locale are ordered anew in another: the order of the
// page follows the locale it is asked in.
TEST_F(DocumentListOrder, ANewLocaleOrdersTheListAnew) {
  ASSERT_TRUE(use_list_collation(*db_, "ar_EG"));
  ListQuery q = query();
  q.sort = ListSort{ListColumn::party, ListDirection::asc};
  const std::vector<ListRow> rows = page(q);
  // Arabic collates before Latin in an Arabic locale, after it in French.
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows.front().brief.party_name.starts_with("\xd8")) << rows.front().brief.party_name;
  auto check = db_->prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check);
  ASSERT_TRUE(check->step());
  EXPECT_EQ(*check->read_text(0), "ok");
}

// Keys made by another version of the collator may order otherwise: they
// are all made again as the file opens, before the list is read.
TEST_F(DocumentListOrder, KeysOfAnotherCollatorVersionAreMadeAgain) {
  ListQuery q = query();
  q.sort = ListSort{ListColumn::party, ListDirection::asc};
  const std::vector<ListRow> before = page(q);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(db_->execute("UPDATE document_list SET party_key = X'FF' WHERE doc_rowid = (SELECT MIN(doc_rowid) FROM "
                           "document_list)"));
  ASSERT_TRUE(db_->execute("UPDATE document_list_collator SET version = 'older'"));
  ASSERT_TRUE(bring_list_rows_up_to_date(*db_));
  const std::vector<ListRow> after = page(q);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].brief.id, before[i].brief.id) << i;
}

}  // namespace
}  // namespace quorvane
