/*
 * Runs the prepared row queries against an in-memory database and compares whole records. Each
 * test prepares a statement from a row_sql constant or a builder function, then passes it to the
 * matching query function, which binds the arguments, steps it and maps the row. Results have
 * three outcomes: an error, no row, or a record, and the tests keep these apart. Statements are
 * reused across calls and cases, so a query function must leave its statement ready for the next
 * use, after a failure too.
 */
#include "db/queries.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/migrations.h"
#include "db/documents_fixture.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::add_doc;
using testing::add_profile;
using testing::add_type;
using testing::exec_or_fail;

// The type t1 has its counter at 12 and a pad of 4, while t2 keeps the helper's defaults, so tests
// can compare set columns with missing ones.
class RowQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_memory_database()).value();
    add_profile(db_, "p1");
    add_profile(db_, "p2");
    add_type(db_, {.id = "t1", .profile_id = "p1", .next_number = 12, .pad = 4});
    add_type(db_, {.id = "t2", .profile_id = "p1"});
  }
  Statement prepare(std::string_view sql) { return std::move(db_.prepare(sql)).value(); }
  Connection db_;
};

TEST_F(RowQueries, NumberingRowsReadTheirColumnsAndReuseTheStatement) {
  add_doc(db_, {.id = "d1", .profile_id = "p1", .type_id = "t1"});
  Statement doc = prepare(row_sql::kDocumentType);
  // Asked twice on one statement: the query resets it after each use.
  for (int i = 0; i < 2; ++i) {
    auto row = query_document_type_row(doc, "d1");
    // The first check is for an error, the second for a missing row; both must hold before the
    // record is read through **row.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(**row, (DocumentTypeRow{.type_id = "t1", .profile_id = "p1"}));
  }
  EXPECT_FALSE(query_document_type_row(doc, "nope").value().has_value());

  // The 5 in reset_yearly is meant to come back as 5: the row carries the stored integer and does
  // not reduce it to true or false.
  exec_or_fail(db_,
               "UPDATE doc_types SET last_alloc_year = 2025, reset_yearly = 5 WHERE id = 't1'");
  Statement type = prepare(row_sql::kTypeNumbering);
  EXPECT_EQ(query_type_numbering_row(type, "t1").value(), (TypeNumberingRow{.prefix = "INV-",
                                                                            .next_number = 12,
                                                                            .reset_yearly = 5,
                                                                            .last_alloc_year = 2025,
                                                                            .pad = 4}));
  const auto t2 = query_type_numbering_row(type, "t2").value();
  ASSERT_TRUE(t2);
  // A NULL pad and a NULL year read as absent, not as 0.
  EXPECT_FALSE(t2->pad.has_value());
  EXPECT_FALSE(t2->last_alloc_year.has_value());
}

// The two documents differ in the imported_duplicate flag, and the number of the flagged one
// counts as free. The comparison is exact, so "inv-0001" does not match, and the same number under
// p2 is not in use.
TEST_F(RowQueries, NumberInUseCountsOnlyTheProfilesOriginals) {
  add_doc(db_, {.id = "a",
                .profile_id = "p1",
                .type_id = "t1",
                .status = "issued",
                .number_text = "INV-0001"});
  add_doc(db_, {.id = "b",
                .profile_id = "p1",
                .type_id = "t1",
                .status = "issued",
                .number_text = "INV-0002",
                .imported_duplicate = 1});
  Statement taken = prepare(row_sql::kNumberTaken);
  struct Case {
    std::string_view profile;
    std::string_view text;
    std::int64_t count;
  };
  constexpr Case kCases[] = {
      {.profile = "p1", .text = "INV-0001", .count = 1},
      {.profile = "p1", .text = "INV-0002", .count = 0},
      {.profile = "p1", .text = "inv-0001", .count = 0},
      {.profile = "p2", .text = "INV-0001", .count = 0},
      {.profile = "p1", .text = "INV-9", .count = 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(query_number_taken_row(taken, c.profile, c.text).value(), c.count)
        << c.profile << " " << c.text;
  }
}

TEST_F(RowQueries, PackRows) {
  add_doc(db_, {.id = "d1", .profile_id = "p1", .type_id = "t1"});
  exec_or_fail(db_, "UPDATE doc_types SET last_alloc_year = 2026 WHERE id = 't1'");
  // Two statements in one string, each on another table: the document gets its issued state, the
  // type its edited_at of 77.
  exec_or_fail(db_, "UPDATE documents SET status = 'issued', number_text = 'INV-1', imported_duplicate = 1 WHERE "
                    "id = 'd1'; UPDATE doc_types SET edited_at = 77 WHERE id = 't1'");
  Statement stored = prepare(row_sql::kStoredDocumentState);
  EXPECT_EQ(query_stored_document_state_row(stored, "d1").value(),
            (StoredDocumentStateRow{.profile_id = "p1",
                                    .status = "issued",
                                    .number_text = "INV-1",
                                    .imported_duplicate = true,
                                    .currency = "EUR"}));
  // An id without a row gives an empty optional and no error, and the same holds for edited_at
  // below.
  EXPECT_EQ(query_stored_document_state_row(stored, "nope").value(), std::nullopt);
  Statement edited = prepare(edited_at_sql(EditedTable::doc_types));
  EXPECT_EQ(query_edited_at_row(edited, "t1").value(), 77);
  EXPECT_EQ(query_edited_at_row(edited, "new-type").value(), std::nullopt);

  // An empty "present" marks a table that has no rows in this test; only the miss is checked
  // there.
  struct Case {
    PackTable table;
    std::string_view present;
  };
  constexpr Case kTables[] = {
      {.table = PackTable::profiles, .present = "p1"},
      {.table = PackTable::catalog_lines, .present = ""},
      {.table = PackTable::assets, .present = ""},
      {.table = PackTable::counterparties, .present = ""},
      {.table = PackTable::documents, .present = "d1"},
      {.table = PackTable::payments, .present = ""},
  };
  for (const auto& c : kTables) {
    auto stmt = db_.prepare(pack_existing_row_sql(c.table));
    ASSERT_TRUE(stmt) << pack_existing_row_sql(c.table);
    // The id is bound as a value, so the SQL inside it is just text that matches no row. The
    // profiles table is tried first, and the later statements still find it.
    EXPECT_EQ(query_pack_existing_row(*stmt, "'; DROP TABLE profiles; --").value(), std::nullopt);
    if (!c.present.empty()) {
      EXPECT_EQ(query_pack_existing_row(*stmt, c.present).value(), 1);
    }
  }

  Statement profile = prepare(row_sql::kPackProfile);
  // The caller passes the function that maps the row; this one reads column 0, the id.
  auto row = query_pack_profile_row(
      profile, [](const Statement& s) -> SqlResult<std::string> { return s.read_text(0); }, "p1");
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(**row, "p1");
  // The 26 columns are those of the profile select. A column added to one place but not to the
  // other shows up here.
  EXPECT_EQ(profile.column_count(), 26);
}

TEST_F(RowQueries, RecurringLayoutAndVersionRows) {
  add_doc(db_, {.id = "d1", .profile_id = "p1", .type_id = "t1"});
  // The anchor day 31 differs from the 28 in the next date, so the test would notice if one were
  // derived from the other. All three columns are read as stored.
  exec_or_fail(db_,
               "UPDATE doc_types SET recurring_interval = 'month', recurring_next = '2026-02-28', "
               "recurring_anchor_day = 31 WHERE id = 't1'");
  Statement rec = prepare(row_sql::kTypeRecurring);
  EXPECT_EQ(query_type_recurring_row(rec, "t1").value(),
            (TypeRecurringRow{.interval = "month", .next = "2026-02-28", .anchor_day = 31}));
  // With no recurrence set, the row exists but equals a default record.
  EXPECT_EQ(query_type_recurring_row(rec, "t2").value(), TypeRecurringRow{});

  Statement layout = prepare(row_sql::kLayoutSnapshot);
  EXPECT_EQ(query_layout_snapshot_row(layout, "d1").value(),
            std::string(testing::kMinimalLayoutJson));

  Statement version = prepare(row_sql::kUserVersion);
  // Opening the database has already brought it to the current schema, so the stored version must
  // equal kSchemaVersion.
  EXPECT_EQ(query_gate_user_version(version).value(), kSchemaVersion);
}

TEST_F(RowQueries, CheckedDocumentPrefersOriginalsThenTheEarliest) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "t1", .created_at = 1});
  add_doc(db_, {.id = "dup",
                .profile_id = "p1",
                .type_id = "t1",
                .status = "issued",
                .number_text = "INV-1",
                .imported_duplicate = 1,
                .created_at = 2});
  add_doc(db_, {.id = "late",
                .profile_id = "p1",
                .type_id = "t1",
                .status = "void",
                .number_text = "INV-1",
                .created_at = 9});
  // Gives all three documents the same digest, the draft included, so only the ranking can decide.
  // It is stored in capitals and asked for in lower case, and must still match.
  exec_or_fail(db_, "UPDATE documents SET pdf_sha256 = 'ABCD'");
  const auto id_of = [](const Statement& s) { return s.read_text(0); };

  // The row_sql constant holds just the tail of the query. The select in front must use the alias
  // d that the tail refers to.
  Statement by_digest =
      prepare(std::string("SELECT d.id FROM documents d").append(row_sql::kCheckedByDigest));
  // "late" wins although it is void and was created at 9, after the duplicate's 2: being an
  // original outranks being earlier.
  EXPECT_EQ(query_checked_document_row(by_digest, id_of, "abcd").value(), "late");
  Statement by_number =
      prepare(std::string("SELECT d.id FROM documents d").append(row_sql::kCheckedByNumber));
  EXPECT_EQ(query_checked_document_row(by_number, id_of, "p1", "INV-1").value(), "late");

  // Without the original, the duplicate; a draft never, even when it is the
  // only match.
  exec_or_fail(db_, "DELETE FROM documents WHERE id = 'late'");
  EXPECT_EQ(query_checked_document_row(by_digest, id_of, "abcd").value(), "dup");
  exec_or_fail(db_, "DELETE FROM documents WHERE id = 'dup'");
  EXPECT_EQ(query_checked_document_row(by_digest, id_of, "abcd").value(), std::nullopt);
}

TEST_F(RowQueries, FailuresAnswerNoPartialRecord) {
  // A statement with another number of parameters is not stepped at all.
  Statement two =
      prepare("SELECT type_id, profile_id FROM documents WHERE id = ?1 AND profile_id = ?2");
  auto r = query_document_type_row(two, "d1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");
  // The opposite mismatch: this query function binds nothing, while the statement expects one
  // value.
  Statement version = prepare("SELECT ?1");
  EXPECT_EQ(query_gate_user_version(version).error().kind, SqliteError::Kind::ParameterCount);

  struct Case {
    std::string_view name;
    std::string_view update;
    std::string_view error;
  };
  // The limits are tested one step outside: 2147483648 is 2^31, one above the largest signed
  // 32-bit year, and pad refuses both -1 and 2^32 = 4294967296, the values on either side of an
  // unsigned 32-bit range. The cast prefix is typed as text and so fails on its UTF-8, not on its
  // type.
  constexpr Case kCases[] = {
      {.name = "year beyond 32 bits",
       .update = "UPDATE doc_types SET last_alloc_year = 2147483648",
       .error = "Integer 2147483648 out of range at index 3, name: last_alloc_year"},
      {.name = "negative width",
       .update = "UPDATE doc_types SET pad = -1",
       .error = "Integer -1 out of range at index 4, name: pad"},
      {.name = "width beyond 32 bits",
       .update = "UPDATE doc_types SET pad = 4294967296",
       .error = "Integer 4294967296 out of range at index 4, name: pad"},
      {.name = "text counter",
       .update = "UPDATE doc_types SET next_number = 'twelve'",
       .error = "Invalid column type Text at index: 1, name: next_number"},
      {.name = "blob prefix",
       .update = "UPDATE doc_types SET prefix = X'41'",
       .error = "Invalid column type Blob at index: 0, name: prefix"},
      {.name = "prefix not UTF-8",
       .update = "UPDATE doc_types SET prefix = CAST(X'C0AF' AS TEXT)",
       .error = "Invalid UTF-8 text at index: 0, name: prefix"},
  };
  // Prepared once for all cases, so each failed read must leave the statement usable for the next
  // one.
  Statement type = prepare(row_sql::kTypeNumbering);
  for (const auto& c : kCases) {
    // Undoes the bad value after each case; otherwise the first bad column would go on failing the
    // cases after it.
    ASSERT_TRUE(db_.execute_batch("SAVEPOINT c"));
    exec_or_fail(db_, c.update);
    auto row = query_type_numbering_row(type, "t1");
    ASSERT_FALSE(row) << c.name;
    EXPECT_EQ(row.error().message, c.error) << c.name;
    ASSERT_TRUE(db_.execute_batch("ROLLBACK TO c; RELEASE c;"));
  }
}

}  // namespace
}  // namespace quorvane
