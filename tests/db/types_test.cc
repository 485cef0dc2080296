/*
 * Exercises reading and writing rows of the doc_types table through the database functions for
 * document types. The tests seed rows from one shared sample value, bend stored columns with raw
 * SQL into states the typed calls would not produce, then compare typed reads, raw column text and
 * outcome strings with exact expectations. Raw SQL is also how columns that the typed value lacks,
 * such as sort order and the anchor day, are observed. Parent profiles have to exist before types
 * are inserted, and loops that reuse an id delete the old row first.
 */
#include "db/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "db/profiles.h"
#include "model/builtin_layouts.h"
#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::int_of;
using testing::outcome;
using testing::rows_of;

// The baseline that tests alter one aspect at a time. Its next date, the 31st, gives an anchor day
// of 31, which the schedule tests rely on. create_as_issued stays false because reads return
// false, so a stored sample compares equal to a fresh one. The layout needs at least two blocks,
// since the refusal test edits blocks.at(1), which throws when out of range.
DocType sample_type(std::string id, std::string profile_id) {
  DocType t;
  t.id = std::move(id);
  t.profile_id = std::move(profile_id);
  t.name = "Invoice";
  t.number_prefix = "INV-{{yyyy}}-";
  t.next_number = 42;
  t.purpose = Purpose::sales;
  t.reset_yearly = true;
  t.last_alloc_year = 2025;
  t.pad = 4;
  t.recurring = Recurring{.interval = RecurInterval::month, .next_run_date = "2026-01-31", .create_as_issued = false};
  t.default_notes = "Thank you";
  t.layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::Letter, "fr");
  return t;
}

// Creates profiles p1 and p2 before each test, as a type cannot be inserted under an unknown
// profile. The id "nobody" is deliberately left uncreated. GoogleTest builds a new fixture object
// per test.
class Types : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.add_profile("p1");
    file_.add_profile("p2");
  }
  Connection& db() { return file_.db(); }
  // Gives interval, next date and anchor day joined by '|', with SQL nulls shown as NULL, for
  // example "month|2026-01-31|31". Reading raw columns exposes the anchor day, which DocType does
  // not carry.
  std::string schedule(std::string_view id) {
    const auto rows = rows_of(db(), "SELECT recurring_interval, recurring_next, recurring_anchor_day "
                                    "FROM doc_types WHERE id = '" + std::string(id) + "'");
    return rows.empty() ? "no row" : rows.front();
  }
  // Keeps the order of the query, so callers can assert on sorting. Passing true for archived adds
  // archived types to the others; it does not select archived ones alone.
  std::vector<std::string> ids(std::string_view profile_id, bool archived) {
    std::vector<std::string> out;
    const std::vector<DocType> types = select_doc_types_by_profile(db(), profile_id, archived).value();
    for (const DocType& t : types) out.push_back(t.id);
    return out;
  }
  DbFile file_;
};

TEST_F(Types, RowsReadBackAsWritten) {
  DocType full = sample_type("t1", "p1");
  full.recurring->create_as_issued = true;  // never stored
  ASSERT_EQ(outcome(insert_doc_type_row(db(), full, BuiltinType::invoice, 1700000000)), "ok");
  full.recurring->create_as_issued = false;
  EXPECT_EQ(select_doc_type_by_id(db(), "t1").value(), full);
  // The single time passed to the insert fills both timestamps, and the anchor day 31 is taken
  // from the date 2026-01-31.
  EXPECT_EQ(rows_of(db(), "SELECT builtin, archived, sort_order, created_at, updated_at, recurring_anchor_day "
                          "FROM doc_types"),
            std::vector<std::string>{"invoice|0|0|1700000000|1700000000|31"});

  // Absent optionals must be stored as NULL, not as 0 or empty text, or they would read back as
  // present values.
  DocType bare = sample_type("t2", "p1");
  bare.recurring.reset();
  bare.last_alloc_year.reset();
  bare.pad.reset();
  bare.default_notes.reset();
  bare.purpose = Purpose::other;
  ASSERT_EQ(outcome(insert_doc_type_row(db(), bare, std::nullopt, 5)), "ok");
  EXPECT_EQ(select_doc_type_by_id(db(), "t2").value(), bare);
  EXPECT_EQ(rows_of(db(), "SELECT builtin, last_alloc_year, pad, default_notes, recurring_interval, "
                          "recurring_next, recurring_anchor_day, purpose FROM doc_types WHERE id = 't2'"),
            std::vector<std::string>{"NULL|NULL|NULL|NULL|NULL|NULL|NULL|other"});
}

TEST_F(Types, Refusals) {
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("t1", "p1"), std::nullopt, 1)), "ok");
  // Type ids are unique across profiles, so t1 is refused under p2 as well. An unknown profile
  // yields the same outcome text, so that text alone does not tell the two causes apart.
  EXPECT_EQ(outcome(insert_doc_type_row(db(), sample_type("t1", "p2"), std::nullopt, 1)), "refused: duplicate");
  EXPECT_EQ(outcome(insert_doc_type_row(db(), sample_type("t2", "nobody"), std::nullopt, 1)),
            "refused: duplicate");
  EXPECT_EQ(outcome(select_doc_type_by_id(db(), "t2")), "not found");

  // A layout number that is not finite would be written back as null.
  DocType odd = sample_type("t3", "p1");
  odd.layout.blocks.at(1).w = std::numeric_limits<double>::infinity();
  EXPECT_EQ(outcome(insert_doc_type_row(db(), odd, std::nullopt, 1)),
            "json error: non-finite number in layout member `blocks[1].w`");
  // The same bad layout now targets an existing row. The update has to fail before changing
  // anything, which the comparison with the untouched sample confirms.
  odd.id = "t1";
  EXPECT_EQ(outcome(update_doc_type_row(db(), odd, 9)),
            "json error: non-finite number in layout member `blocks[1].w`");
  EXPECT_EQ(select_doc_type_by_id(db(), "t1").value(), sample_type("t1", "p1"));
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types"), 1);

  // An update of an id without a row changes nothing and is no error.
  EXPECT_EQ(outcome(update_doc_type_row(db(), sample_type("t9", "p1"), 9)), "ok");
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types"), 1);
}

TEST_F(Types, UpdateChangesTheTypeButNotItsPlace) {
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("t1", "p1"), BuiltinType::invoice, 100)), "ok");
  // Moves these columns off their insert defaults of 0, so an update that reset them would be
  // noticed.
  ASSERT_TRUE(db().execute("UPDATE doc_types SET archived = 1, sort_order = 7"));
  // Passes a different profile on purpose: an update ignores it and the row stays under p1, hence
  // the switch back before comparing.
  DocType changed = sample_type("t1", "p2");
  changed.name = "Facture";
  changed.number_prefix = "F";
  changed.next_number = 1;
  changed.reset_yearly = false;
  changed.last_alloc_year.reset();
  changed.pad = 0;
  changed.purpose = Purpose::estimate;
  changed.default_notes.reset();
  changed.recurring.reset();
  changed.layout = build_builtin_layout(BuiltinType::letter, std::nullopt);
  ASSERT_EQ(outcome(update_doc_type_row(db(), changed, 200)), "ok");

  changed.profile_id = "p1";
  EXPECT_EQ(select_doc_type_by_id(db(), "t1").value(), changed);
  // Only updated_at moves, from 100 to 200. The builtin marker stays "invoice" even though the
  // layout is now that of a letter, and dropping the schedule clears the anchor day as well.
  EXPECT_EQ(rows_of(db(), "SELECT profile_id, builtin, archived, sort_order, created_at, updated_at, "
                          "recurring_anchor_day FROM doc_types"),
            std::vector<std::string>{"p1|invoice|1|7|100|200|NULL"});
}

// The anchor day is the day of the month a monthly schedule keeps aiming
// for: the sweep moves the next date from the 31st to the 28th of February
// without touching it, and a save that leaves the schedule as the sweep left
// it must not reset it.
TEST_F(Types, AnchorDayFollowsTheNextDateUnlessTheScheduleIsUnchanged) {
  struct Case {
    const char* stored;  // SQL setting the row as the sweep left it, or nullptr
    RecurInterval interval;
    const char* next;
    const char* expected;
  };
  // The stored anchor survives only if both interval and next date match the row exactly: saving
  // 2026-02-28 monthly over the same values keeps 31, while a new date of 2026-03-15 gives 15. A
  // different interval, a NULL anchor or the differently cased 'Month' makes it derive afresh,
  // giving 28. Text that is not a strict, real calendar date, such as February 30 or a trailing
  // space, is stored as given with anchor 1.
  const Case cases[] = {
      {nullptr, RecurInterval::month, "2026-01-31", "month|2026-01-31|31"},
      {"recurring_next = '2026-02-28'", RecurInterval::month, "2026-02-28", "month|2026-02-28|31"},
      {"recurring_next = '2026-02-28'", RecurInterval::month, "2026-03-15", "month|2026-03-15|15"},
      {"recurring_next = '2026-02-28'", RecurInterval::week, "2026-02-28", "week|2026-02-28|28"},
      {"recurring_next = '2026-02-28', recurring_anchor_day = NULL", RecurInterval::month, "2026-02-28",
       "month|2026-02-28|28"},
      {"recurring_next = '2026-02-28', recurring_interval = 'Month'", RecurInterval::month, "2026-02-28",
       "month|2026-02-28|28"},
      {nullptr, RecurInterval::month, "28/02/2026", "month|28/02/2026|1"},
      {nullptr, RecurInterval::year, "2026-02-30", "year|2026-02-30|1"},
      {nullptr, RecurInterval::month, "2026-02-28 ", "month|2026-02-28 |1"},
  };
  for (const Case& c : cases) {
    // Starts each case from a new row whose anchor is 31, so an anchor left by the previous case
    // cannot leak in.
    ASSERT_TRUE(db().execute("DELETE FROM doc_types"));
    ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("t1", "p1"), std::nullopt, 1)), "ok");
    if (c.stored != nullptr) {
      ASSERT_TRUE(db().execute(std::string("UPDATE doc_types SET ") + c.stored));
    }
    DocType t = sample_type("t1", "p1");
    t.recurring = Recurring{.interval = c.interval, .next_run_date = c.next, .create_as_issued = false};
    ASSERT_EQ(outcome(save_doc_type(db(), t)), "ok");
    EXPECT_EQ(schedule("t1"), c.expected) << (c.stored ? c.stored : "fresh") << " then " << c.next;
  }

  // Works on the row left by the last case; saving without a schedule must null its three columns
  // together.
  DocType none = sample_type("t1", "p1");
  none.recurring.reset();
  ASSERT_EQ(outcome(save_doc_type(db(), none)), "ok");
  EXPECT_EQ(schedule("t1"), "NULL|NULL|NULL");
  EXPECT_FALSE(select_doc_type_by_id(db(), "t1").value().recurring.has_value());
}

TEST_F(Types, SaveInsertsAUserTypeOrUpdatesTheStoredOne) {
  ASSERT_EQ(outcome(save_doc_type(db(), sample_type("t1", "p2"))), "ok");
  // Comparing the timestamps inside SQL yields 1 when equal, so the test need not know the time
  // that the save used.
  EXPECT_EQ(rows_of(db(), "SELECT profile_id, builtin, archived, sort_order, created_at = updated_at "
                          "FROM doc_types"),
            std::vector<std::string>{"p2|NULL|0|0|1"});
  // The second save finds the id and takes the update path, so the p1 given here is ignored and
  // the row remains under p2.
  DocType again = sample_type("t1", "p1");
  again.name = "Renamed";
  ASSERT_EQ(outcome(save_doc_type(db(), again)), "ok");
  again.profile_id = "p2";
  EXPECT_EQ(select_doc_type_by_id(db(), "t1").value(), again);
  EXPECT_EQ(outcome(save_doc_type(db(), sample_type("t2", "nobody"))), "refused: duplicate");
}

TEST_F(Types, ListsFollowSortOrderThenCreationThenInsertion) {
  // Inserted out of alphabetical order with equal creation times, so only insertion order can
  // explain c, a, b in the result.
  for (const char* id : {"c", "a", "b", "d"}) {
    ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type(id, "p1"), std::nullopt, 50)), "ok");
  }
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("early", "p1"), std::nullopt, 10)), "ok");
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("other", "p2"), std::nullopt, 1)), "ok");
  ASSERT_TRUE(db().execute_batch(
      "UPDATE doc_types SET sort_order = -1 WHERE id = 'd';"
      "UPDATE doc_types SET archived = 1 WHERE id = 'a';"));
  // Sort order -1 puts d first although it was inserted after c, a and b; among the rows at 0,
  // "early" leads with creation time 10 against 50.
  EXPECT_EQ(ids("p1", true), (std::vector<std::string>{"d", "early", "c", "a", "b"}));
  EXPECT_EQ(ids("p1", false), (std::vector<std::string>{"d", "early", "c", "b"}));
  EXPECT_EQ(ids("nobody", true), std::vector<std::string>{});
}

// A row this build cannot read fails every list and lookup that meets it,
// and stays in the table as it was.
TEST_F(Types, UnreadableRowsFailTheWholeRead) {
  struct Case {
    const char* set;
    const char* error;  // a prefix for JSON errors
  };
  // The indexes in the messages are zero-based positions in the column list of the read, so
  // reordering that list changes them. Unknown enum text is reported as an invalid column type
  // even though the column does hold text. The blob is refused for its storage type, giving a
  // sqlite error and not a JSON one. 4294967296 is one more than an unsigned 32-bit integer can
  // hold.
  const Case cases[] = {
      {"layout_json = '{\"paper\":'", "json error: "},
      {"layout_json = '[]'", "json error: "},
      {"layout_json = X'7b7d'", "sqlite error: Invalid column type Blob at index: 10, name: layout_json"},
      {"purpose = 'Sales'", "sqlite error: Invalid column type Text at index: 8, name: purpose"},
      {"recurring_interval = 'fortnight'",
       "sqlite error: Invalid column type Text at index: 11, name: recurring_interval"},
      {"pad = -1", "sqlite error: Integer -1 out of range at index 7, name: pad"},
      {"last_alloc_year = 4294967296", "sqlite error: Integer 4294967296 out of range at index 5, name: last_alloc_year"},
      {"next_number = 'one'", "sqlite error: Invalid column type Text at index: 4, name: next_number"},
      {"reset_yearly = 0.5", "sqlite error: Invalid column type Real at index: 6, name: reset_yearly"},
  };
  // A readable neighbour in the same profile shows that one bad row fails the whole list instead
  // of being skipped.
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("good", "p1"), std::nullopt, 1)), "ok");
  for (const Case& c : cases) {
    ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("bad", "p1"), std::nullopt, 2)), "ok");
    ASSERT_TRUE(db().execute(std::string("UPDATE doc_types SET ") + c.set + " WHERE id = 'bad'"))
        << c.set;
    const std::string by_id = outcome(select_doc_type_by_id(db(), "bad"));
    const std::string listed = outcome(select_doc_types_by_profile(db(), "p1", true));
    // Compares only as many characters as the expected text has, leaving the parser's own wording
    // after "json error: " open.
    EXPECT_EQ(by_id.substr(0, std::string_view(c.error).size()), c.error) << c.set << ": " << by_id;
    EXPECT_EQ(listed, by_id) << c.set;
    EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types WHERE id = 'bad'"), 1);
    ASSERT_TRUE(db().execute("DELETE FROM doc_types WHERE id = 'bad'"));
  }
  EXPECT_EQ(ids("p1", true), std::vector<std::string>{"good"});
}

TEST_F(Types, AHalfStoredScheduleReadsAsNone) {
  ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type("t1", "p1"), std::nullopt, 1)), "ok");
  // With no next date the interval is not checked, so 'bogus' reads as no schedule, whereas
  // 'fortnight' beside a valid date is an error.
  ASSERT_TRUE(db().execute("UPDATE doc_types SET recurring_next = NULL, recurring_interval = 'bogus'"));
  EXPECT_FALSE(select_doc_type_by_id(db(), "t1").value().recurring.has_value());
  EXPECT_TRUE(select_recurring_doc_types(db()).value().empty());
}

TEST_F(Types, RecurringTypesAreTheUnarchivedCompleteSchedules) {
  // An ASSERT inside this lambda returns from the lambda only, so the test body carries on after a
  // failed add.
  const auto add = [&](const char* id, const char* profile, const char* set) {
    ASSERT_EQ(outcome(insert_doc_type_row(db(), sample_type(id, profile), std::nullopt, 1)), "ok");
    if (set != nullptr) {
      ASSERT_TRUE(db().execute(std::string("UPDATE doc_types SET ") + set + " WHERE id = ?1", id));
    }
  };
  add("monthly", "p1", nullptr);
  add("weekly", "p2", "recurring_interval = 'week', recurring_next = '2026-03-02', recurring_anchor_day = 2");
  // Anchor days below 1 are raised to 1 on reading, so 0 and -5 both come back as 1. A NULL
  // anchor, by contrast, leaves the type out of the result.
  add("zero", "p1", "recurring_anchor_day = 0");
  add("negative", "p1", "recurring_anchor_day = -5");
  add("archived", "p1", "archived = 1");
  add("no_anchor", "p1", "recurring_anchor_day = NULL");
  add("no_next", "p1", "recurring_next = NULL");

  std::vector<RecurringTypeRow> rows = select_recurring_doc_types(db()).value();
  // Sorting by id keeps the test independent of the order in which the query returns rows.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  const std::vector<RecurringTypeRow> expected{
      {.id = "monthly", .profile_id = "p1", .interval = RecurInterval::month, .next_run_date = "2026-01-31", .anchor_day = 31},
      {.id = "negative", .profile_id = "p1", .interval = RecurInterval::month, .next_run_date = "2026-01-31", .anchor_day = 1},
      {.id = "weekly", .profile_id = "p2", .interval = RecurInterval::week, .next_run_date = "2026-03-02", .anchor_day = 2},
      {.id = "zero", .profile_id = "p1", .interval = RecurInterval::month, .next_run_date = "2026-01-31", .anchor_day = 1},
  };
  EXPECT_EQ(rows, expected);

  // One unreadable interval fails the whole query here too. The index is 2, not the 11 of the full
  // type read, because this query has its own column list.
  add("bad", "p2", "recurring_interval = 'daily'");
  EXPECT_EQ(outcome(select_recurring_doc_types(db())),
            "sqlite error: Invalid column type Text at index: 2, name: recurring_interval");
}

}  // namespace
}  // namespace quorvane
