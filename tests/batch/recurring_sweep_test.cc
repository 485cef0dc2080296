/*
 * Runs the recurring sweep against a real database file and checks the drafts it makes, the log
 * rows beside them and the next date left on each document type. A test sets a schedule with
 * schedule(), may add earlier documents with add_copy(), calls sweep() for a given day and then
 * reads the tables back. Since the day is passed in as text, no test depends on the clock. The
 * later tests cover bad days, an unknown interval and a failure at each database call, where a run
 * must leave nothing behind. The last one checks the JSON form of the result.
 */
#include "batch/recurring_sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/documents_fixture.h"
#include "db/profiles.h"
#include "db/profiles_fixture.h"
#include "db/types.h"
#include "model/issuer_snap.h"
#include "support/fault_loop.h"

namespace quorvane {
namespace {

using testing::exec_or_fail;
using testing::int_of;
using testing::rows_of;

class SweepTest : public ::testing::Test {
 protected:
  // Both types start without a schedule, and a sweep passes over such a type, so a test sees
  // drafts just for the types it schedules.
  SweepTest() {
    file.add_profile("p1");
    testing::add_type(db(), {.id = "ta", .profile_id = "p1"});
    testing::add_type(db(), {.id = "tb", .profile_id = "p1"});
  }

  Connection& db() { return file.db(); }

  void schedule(std::string_view type, std::string_view interval, std::string_view next, std::int64_t anchor) {
    auto r = db().execute(
        "UPDATE doc_types SET recurring_interval = ?1, recurring_next = ?2, recurring_anchor_day = ?3 WHERE id = ?4",
        interval, next, anchor, type);
    if (!r) ADD_FAILURE() << r.error().message;
  }
  // at(0) throws when no such type exists, which fails the test instead of comparing an empty
  // string.
  std::string next_of(std::string_view type) {
    return rows_of(db(), "SELECT recurring_next FROM doc_types WHERE id = '" + std::string(type) + "'").at(0);
  }
  // An error is recorded as a test failure before the empty list is returned. A test that expects
  // an empty list therefore cannot pass because the sweep failed.
  std::vector<std::string> sweep(std::string_view today) {
    DbResult<SweepResult> r = run_recurring_sweep(db(), today);
    if (!r) {
      ADD_FAILURE() << r.error().text();
      return {};
    }
    return r->created;
  }

  // A document the type's schedule made, with a party link, two lines,
  // a reference, a signer and no notes.
  Document add_copy(std::string id, std::string_view type, std::string_view status, std::int64_t created_at,
                    std::string party = "Globex") {
    Document d;
    d.id = std::move(id);
    d.profile_id = "p1";
    d.doc_type_id = std::string(type);
    d.party.name = std::move(party);
    d.party.email = "ap@globex.test";
    d.issue_date = "2025-12-01";
    d.currency = "CHF";
    d.reference = "PO-9";
    d.signer_id = "s1";
    d.lines = {Line{.id = "l1", .description = "Rent", .qty = 100, .unit_price = 90000},
               Line{.id = "l2", .description = "Service", .qty = 200, .unit_price = 1500}};
    // Links the document to party c1, so the tests that use this helper add that party first.
    // created_at sets the age by which the newest copy is found.
    EXPECT_TRUE(insert_document_row(db(), d, std::optional<std::string_view>("c1"), created_at));
    // Source and status are set by a second statement, which lets a caller ask for any status,
    // void included. The returned Document holds the inserted values and does not reflect this
    // update.
    exec_or_fail(db(), "UPDATE documents SET recurring_source_id = '" + std::string(type) + "', status = '" +
                           std::string(status) + "' WHERE id = '" + d.id + "'");
    return d;
  }

  testing::DbFile file;
};

// One schedule and one sweep day, with the number of drafts expected and the next date the type
// must hold afterwards.
struct ScheduleCase {
  std::string_view name;
  std::string_view interval;
  std::string_view next;
  std::int64_t anchor;
  std::string_view today;
  std::size_t drafts;
  std::string_view next_after;
};

TEST_F(SweepTest, MakesOneDraftPerMissedPeriodAndMovesTheScheduleOn) {
  // The anchor day is cut to the length of each month but not lost: from 2026-01-31 the periods
  // are 01-31, 02-28 and 03-31, and the next is 04-30. The cap is 1000 drafts per type here, and
  // 1000 weeks after 2006-10-08 is 2025-12-07. A next date that does not exist, such as
  // 2026-02-30, is left as it stands.
  const ScheduleCase cases[] = {
      {"due today", "week", "2026-10-08", 8, "2026-10-08", 1, "2026-10-15"},
      {"three weeks", "week", "2026-09-24", 24, "2026-10-08", 3, "2026-10-15"},
      {"month end", "month", "2026-01-31", 31, "2026-03-31", 3, "2026-04-30"},
      {"leap day", "year", "2024-02-29", 29, "2026-03-01", 3, "2027-02-28"},
      {"anchor 0 read as 1", "month", "2026-01-15", 0, "2026-01-20", 1, "2026-02-01"},
      {"not due yet", "week", "2026-10-09", 9, "2026-10-08", 0, "2026-10-09"},
      {"next is no date", "week", "2026-02-30", 1, "2026-10-08", 0, "2026-02-30"},
      // Twenty years of weeks stop at the cap; the next date is the first
      // period not drafted, so nothing is lost.
      {"capped", "week", "2006-10-08", 8, "2026-10-08", 1000, "2025-12-07"},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database, so each starts by clearing the last one's output. Log rows go
    // first because they refer to documents.
    exec_or_fail(db(), "DELETE FROM recurring_log; DELETE FROM documents");
    schedule("ta", c.interval, c.next, c.anchor);
    // Type tb is overdue on each sweep day in the table, so if archived types were swept, the
    // draft count would be too high.
    schedule("tb", "week", "2026-01-01", 1);
    exec_or_fail(db(), "UPDATE doc_types SET archived = 1 WHERE id = 'tb'");
    const std::vector<std::string> created = sweep(c.today);
    EXPECT_EQ(created.size(), c.drafts);
    EXPECT_EQ(next_of("ta"), c.next_after);
    EXPECT_EQ(next_of("tb"), "2026-01-01");  // archived: untouched
    // Drafts for missed periods all carry the day of the sweep as issue date, not the date of the
    // period they stand for.
    EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM documents WHERE recurring_source_id = 'ta' AND status = 'draft' "
                           "AND issue_date = '" + std::string(c.today) + "'"),
              static_cast<std::int64_t>(c.drafts));
    EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM recurring_log l JOIN documents d ON d.id = l.created_document_id "
                           "WHERE l.source_kind = 'type' AND l.source_id = 'ta'"),
              static_cast<std::int64_t>(c.drafts));
  }
}

TEST_F(SweepTest, AFarScheduleCarriesOnInTheNextSweepsAndASecondSweepOfTheDayMakesNothing) {
  schedule("ta", "week", "2006-10-08", 8);
  EXPECT_EQ(sweep("2026-10-08").size(), 1000u);
  // The first sweep stopped at 2025-12-07. From there 44 weekly dates remain, the last being
  // 2026-10-04, so the schedule ends on 2026-10-11 and a third sweep finds nothing due.
  EXPECT_EQ(sweep("2026-10-08").size(), 44u);
  EXPECT_EQ(next_of("ta"), "2026-10-11");
  EXPECT_EQ(sweep("2026-10-08").size(), 0u);
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM documents"), 1044);
}

TEST_F(SweepTest, AFirstDraftComesFromTheTypeAndItsProfile) {
  exec_or_fail(db(), "UPDATE doc_types SET default_notes = 'Monthly fee' WHERE id = 'ta'");
  schedule("ta", "month", "2026-03-01", 1);
  const std::vector<std::string> created = sweep("2026-03-05");
  ASSERT_EQ(created.size(), 1u);
  const Document d = select_document_by_id(db(), created[0]).value();
  // With no earlier document to copy, party, lines and party link stay empty, and the notes come
  // from the type's default. A draft has no number yet.
  EXPECT_EQ(d.party, PartySnap{});
  EXPECT_TRUE(d.lines.empty());
  EXPECT_EQ(d.currency, "EUR");
  EXPECT_EQ(d.notes, "Monthly fee");
  EXPECT_EQ(d.issue_date, "2026-03-05");
  EXPECT_EQ(d.number_text, std::nullopt);
  EXPECT_EQ(d.issuer, issuer_snap_from_profile(select_profile_by_id(db(), "p1").value()));
  EXPECT_EQ(select_document_party_id(db(), created[0]).value(), std::nullopt);
  EXPECT_EQ(select_document_recurring_source(db(), created[0]).value(), "ta");
}

TEST_F(SweepTest, LaterDraftsCopyTheNewestNonVoidDocumentUnderTheTypesPresentLayout) {
  testing::add_party(db(), "c1", "p1");
  exec_or_fail(db(), "UPDATE doc_types SET default_notes = 'Monthly fee' WHERE id = 'ta'");
  add_copy("older", "ta", "issued", 10, "Older Ltd");
  const Document newest = add_copy("newest", "ta", "draft", 20);
  // The voided copy is the newest of the three by created_at, 30 against 20 and 10, so the drafts
  // match "newest" only if void documents are passed over.
  add_copy("voided", "ta", "void", 30, "Void Ltd");
  // The layout changes after the copies were added, so the check on d.layout can tell the type's
  // present layout from the one stored in the copy.
  exec_or_fail(db(), R"(UPDATE doc_types SET layout_json = '{"v":1,"grid_mm":7.0,"dir":"rtl","blocks":[]}' WHERE id = 'ta')");
  schedule("ta", "week", "2026-03-01", 1);
  const std::vector<std::string> created = sweep("2026-03-08");
  ASSERT_EQ(created.size(), 2u);
  const DocType type = select_doc_type_by_id(db(), "ta").value();
  for (const std::string& id : created) {
    const Document d = select_document_by_id(db(), id).value();
    EXPECT_EQ(d.party, newest.party);
    EXPECT_EQ(d.lines, newest.lines);
    EXPECT_EQ(d.currency, "CHF");
    EXPECT_EQ(d.reference, "PO-9");
    EXPECT_EQ(d.signer_id, "s1");
    EXPECT_EQ(d.notes, std::nullopt);  // the template's, not the type's
    EXPECT_EQ(d.layout, type.layout);
    EXPECT_EQ(d.issue_date, "2026-03-08");
    EXPECT_EQ(select_document_party_id(db(), id).value(), "c1");
  }
  // With every copy void, the draft is made as for a first run.
  exec_or_fail(db(), "UPDATE documents SET status = 'void'");
  const std::vector<std::string> again = sweep("2026-03-15");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(select_document_by_id(db(), again[0]).value().notes, "Monthly fee");
}

// Recurring invoices were made without a due date, so none of them ever
// became overdue.
TEST_F(SweepTest, DraftsFallDueByThePartysTermsElseTheProfiles) {
  testing::add_party(db(), "c1", "p1");
  testing::add_type(db(), {.id = "tl", .profile_id = "p1", .purpose = "other"});
  testing::add_type(db(), {.id = "tm", .profile_id = "p1", .purpose = "other"});
  exec_or_fail(db(), R"(UPDATE doc_types SET layout_json = '{"v":1,"grid_mm":5.0,"dir":"ltr","blocks":[)"
                     R"({"id":"b1","kind":"custom","x":0,"y":0,"w":10,"h":10,"z":1,"repeat":"first",)"
                     R"("props":{"text":"Pay by {{ due_date_long }}"}}]}' WHERE id = 'tm')");
  for (const char* type : {"ta", "tb", "tl", "tm"}) schedule(type, "month", "2026-03-01", 1);
  add_copy("copy", "tb", "issued", 10);  // its party link is c1
  // Reads drafts alone, which leaves out the issued copies, and turns a missing due date into
  // "none" so that it can be compared as text.
  const auto due_of = [&](std::string_view type) {
    return rows_of(db(), "SELECT IFNULL(due_date, 'none') FROM documents WHERE status = 'draft' AND "
                         "recurring_source_id = '" + std::string(type) + "'");
  };

  // Due dates count from the issue date, which is the sweep day: 30 days after 2026-03-05 is
  // 2026-04-04.
  ASSERT_EQ(sweep("2026-03-05").size(), 4u);
  // The profile's 30 days without a party, and for a party without terms.
  EXPECT_EQ(due_of("ta"), std::vector<std::string>{"2026-04-04"});
  EXPECT_EQ(due_of("tb"), std::vector<std::string>{"2026-04-04"});
  // A type whose layout shows no due date (a letter) gets none; one whose
  // text names it does.
  EXPECT_EQ(due_of("tl"), std::vector<std::string>{"none"});
  EXPECT_EQ(due_of("tm"), std::vector<std::string>{"2026-04-04"});

  exec_or_fail(db(), "UPDATE counterparties SET due_days = 14 WHERE id = 'c1'");
  // Removes the drafts of the first sweep, so that due_of("tb") returns just the one made next.
  // With the party's own 14 days, a sweep on 2026-04-02 gives 2026-04-16.
  exec_or_fail(db(), "DELETE FROM documents WHERE recurring_source_id <> 'tb' OR status = 'draft'");
  add_copy("copy2", "tb", "issued", 20);
  ASSERT_EQ(sweep("2026-04-02").size(), 4u);
  EXPECT_EQ(due_of("tb"), std::vector<std::string>{"2026-04-16"});
}

TEST_F(SweepTest, ListsTypesOneAfterTheOtherAndSweepsNothingOnABadDay) {
  schedule("ta", "week", "2026-03-01", 1);
  schedule("tb", "month", "2026-01-10", 10);
  // As plain text these two days sort after tb's next date, 2026-01-10, so comparing strings alone
  // would find tb due. The sweep must reject the day itself, and does so with an empty result, not
  // an error.
  EXPECT_TRUE(sweep("2026-02-30").empty());
  EXPECT_TRUE(sweep("today").empty());
  EXPECT_TRUE(sweep("").empty());
  const std::vector<std::string> created = sweep("2026-03-15");
  ASSERT_EQ(created.size(), 6u);
  std::vector<std::string> types;
  for (const std::string& id : created) types.push_back(select_document_by_id(db(), id).value().doc_type_id);
  // Three periods each: the first type's drafts, then the second's.
  const std::string first = types.front();
  const std::string second = first == "ta" ? "tb" : "ta";
  EXPECT_EQ(types, (std::vector<std::string>{first, first, first, second, second, second}));
}

TEST_F(SweepTest, AnUnknownIntervalFailsTheWholeSweepBeforeWriting) {
  schedule("ta", "week", "2026-03-01", 1);
  schedule("tb", "fortnight", "2026-03-01", 1);
  // Calls the sweep directly, because the sweep() helper would record the expected error as a test
  // failure. Type ta is valid and due, so its unchanged next date shows that one bad type holds
  // back the others too.
  const DbResult<SweepResult> r = run_recurring_sweep(db(), "2026-03-15");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("sqlite error: ")) << r.error().text();
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(next_of("ta"), "2026-03-01");
}

// Fails the Nth SQLite call of a sweep of two types for N = 1, 2, ... until
// one goes through: every failure leaves no draft, no log row and both
// schedules as they were.
TEST_F(SweepTest, EachFailedCallLeavesNothingOfTheRun) {
  schedule("ta", "week", "2026-03-01", 1);
  schedule("tb", "month", "2026-01-10", 10);
  // The fixture's own connection is closed first, since the loop works on the file by its path and
  // hands its own connection to each callback.
  file.close();
  const std::uint64_t failures = testing::fault_loop(
      file.path(),
      [&](Connection& c) { return testing::error_of(run_recurring_sweep(c, "2026-03-15")); },
      [&](Connection& c) {
        // Checks the run that goes through: three weekly drafts for ta and three monthly ones for
        // tb.
        EXPECT_EQ(int_of(c, "SELECT COUNT(*) FROM documents WHERE status = 'draft'"), 6);
        EXPECT_EQ(int_of(c, "SELECT COUNT(*) FROM recurring_log"), 6);
        EXPECT_EQ(rows_of(c, "SELECT recurring_next FROM doc_types ORDER BY id"),
                  (std::vector<std::string>{"2026-03-22", "2026-04-10"}));
      });
  // Guards against a loop that ends early, in which case few of the sweep's calls would have been
  // made to fail.
  EXPECT_GT(failures, 30u);
}

TEST(SweepResultJson, ListsTheIdsMadeInOrder) {
  // An empty result still writes the "created" key with an empty array.
  EXPECT_EQ(write_sweep_result_json({}), R"({"created":[]})");
  EXPECT_EQ(write_sweep_result_json({.created = {"d1", "d2"}}), R"({"created":["d1","d2"]})");
}

}  // namespace
}  // namespace quorvane
