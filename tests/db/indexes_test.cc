/*
 * Follows the access indexes through the life of a database file: made when it is opened, withheld
 * from a file of a later schema version, cleared of retired names, and made all or none when a
 * database call fails. open_database_file makes the indexes itself, so a test that needs them
 * missing drops them first, and access_index_count then tells none from all. The last test changes
 * nothing: it has SQLite explain the real queries on a newly opened file and matches the plan
 * text.
 */
#include "db/indexes.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/migrations.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/fault.h"
#include "db/home_figures.h"
#include "db/queries.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::int_of;

// Index names are unique within a schema, so each name adds 0 or 1, and the sum reaches
// access_indexes().size() only when every index is there.
std::int64_t access_index_count(Connection& db) {
  std::int64_t n = 0;
  for (const auto& index : access_indexes()) {
    n += int_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                        std::string(index.name) + "'");
  }
  return n;
}

// IF EXISTS lets this run on a file that lacks some of them. A failed ASSERT_TRUE returns from
// this helper only; the calling test is marked as failed but goes on.
void drop_access_indexes(Connection& db) {
  for (const auto& index : access_indexes()) {
    ASSERT_TRUE(db.execute("DROP INDEX IF EXISTS " + std::string(index.name)));
  }
}

TEST(AccessIndexes, MadeAtOpenOnlyForTheCurrentSchema) {
  testing::TempDir dir;
  const std::string path = dir.file("q.sqlite3");
  {
    auto db = open_database_file(path);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(access_index_count(*db), static_cast<std::int64_t>(access_indexes().size()));
    ASSERT_TRUE(ensure_access_indexes(*db)) << "making them again changes nothing";
    ASSERT_TRUE(db->execute("PRAGMA user_version = " + std::to_string(kSchemaVersion + 2)));
    // Dropped while the file still opens, so that the count of 0 further down can only mean that
    // ensure_access_indexes made nothing. Left in place, they would be counted whatever that call
    // did.
    drop_access_indexes(*db);
  }
  // The normal open refuses the file, so the raw connection below is the way to reach
  // ensure_access_indexes with a later version. There the call must report success and still add
  // nothing.
  EXPECT_EQ(open_database_file(path).error().kind(), DbError::Kind::NewerSchema);
  Connection later = testing::open_raw(path);
  ASSERT_TRUE(ensure_access_indexes(later));
  EXPECT_EQ(access_index_count(later), 0) << "a file of a later build is left as it is";
  EXPECT_EQ(testing::user_version(later), kSchemaVersion + 2);
}

// An index an earlier build made at open and nothing reads any more is
// dropped at the next open; another index of the same table stays.
TEST(AccessIndexes, ARetiredIndexIsDroppedAtOpen) {
  testing::TempDir dir;
  const std::string path = dir.file("q.sqlite3");
  {
    Connection db = std::move(open_database_file(path)).value();
    ASSERT_TRUE(db.execute("CREATE INDEX idx_documents_profile_numbers ON documents(profile_id, number_text)"));
    ASSERT_TRUE(db.execute("CREATE INDEX idx_documents_profile_pack_pdfs ON documents(profile_id) WHERE status != "
                           "'draft' AND pdf_path IS NOT NULL"));
    ASSERT_TRUE(db.execute("CREATE INDEX idx_documents_profile_filed_pdf ON documents(profile_id, id, status, "
                           "pdf_path) WHERE status != 'draft' AND pdf_path IS NOT NULL"));
    // An index that is on no list of ours: it shows that the cleanup goes by the retired names and
    // does not sweep away whatever is missing from access_indexes().
    ASSERT_TRUE(db.execute("CREATE INDEX mine ON documents(currency)"));
  }
  Connection db = std::move(open_database_file(path)).value();
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_documents_profile_numbers', "
                       "'idx_documents_profile_pack_pdfs', 'idx_documents_profile_filed_pdf')"),
            0);
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'mine'"), 1);
  EXPECT_EQ(access_index_count(db), static_cast<std::int64_t>(access_indexes().size()));
}

// Whichever call fails, either every index is made or none, the connection
// is left outside any transaction, and opening still succeeds.
TEST(AccessIndexes, AFailureMakesNoneAndDoesNotStopTheOpen) {
  testing::TempDir dir;
  const std::string path = dir.file("q.sqlite3");
  Connection db = std::move(open_database_file(path)).value();
  drop_access_indexes(db);
  // Lets go of this connection before the loop works on the same file by its path.
  db = Connection();
  // The first callback does the work and returns its error; on failure it counts on the same
  // connection, so a half-made set would show at once. The second checks the full set. The file is
  // opened raw because open_database_file would make the indexes itself and leave the work nothing
  // to do.
  testing::fault_loop(
      path,
      [](Connection& work) {
        auto made = ensure_access_indexes(work);
        if (!made) {
          EXPECT_EQ(made.error().kind(), DbError::Kind::Sqlite);
          EXPECT_EQ(access_index_count(work), 0);
        }
        return testing::error_of(made);
      },
      [](Connection& work) {
        EXPECT_EQ(access_index_count(work), static_cast<std::int64_t>(access_indexes().size()));
      },
      {.code = SQLITE_FULL, .open = testing::FaultLoopPlan::Open::Raw});
  db = std::move(open_database_file(path)).value();
  // Without this the open just above would have left every index in place, and the call below
  // would have nothing to make.
  drop_access_indexes(db);
  {
    // Only the first prepare fails; later ones go through.
    ScopedDbFault fault({.nth = 1,
                         .code = SQLITE_FULL,
                         .sites = static_cast<unsigned>(DbFaultSite::Prepare),
                         .persist = FaultPersist::No});
    // Unlike ensure_access_indexes, which hands the failure back, the variant used at open must
    // still report success. The check that the fault fired shows that a call really failed, so
    // this is not just an undisturbed run.
    EXPECT_TRUE(ensure_access_indexes_at_open(db));
    EXPECT_TRUE(db_fault_fired());
  }
  EXPECT_FALSE(db.in_transaction());
}

// The lists and reports read a range, a party or a number series, and export
// counts a pack's PDFs, through an index, never by walking every document of
// the profile (an opened file has no statistics, so these are the plans
// every user gets).
TEST(AccessIndexes, TheNarrowReadsSearchTheirIndexes) {
  testing::TempDir dir;
  Connection db = std::move(open_database_file(dir.file("q.sqlite3"))).value();
  // The wanted text is a fragment found anywhere in the plan, so one query may be listed several
  // times, once for each step it must contain, as kPackPdfCount is with three indexes. A fragment
  // may also stop before the closing bracket where further terms can follow.
  struct Case {
    std::string sql;
    std::string_view wanted;
    bool index_order = false;  // the rows come in the index's order, unsorted
  };
  // In plan text a ? stands for a compared value, even one written as a literal, and <expr> for an
  // indexed expression. A bound prints as > or < even when it is inclusive, so January 2024 shows
  // as issue_date>? AND issue_date<?. COVERING means the index alone answers and the table's rows
  // are not read.
  const Case cases[] = {
      {document_brief_select({.profile_id = "p", .from = "2024-01-01", .to = "2024-01-31"}),
       "SEARCH d USING INDEX idx_documents_profile_issue (profile_id=? AND issue_date>? AND issue_date<?)"},
      {document_brief_select({.profile_id = "p", .party_id = "c", .issued_or_sent_only = true}),
       "SEARCH d USING INDEX idx_documents_profile_party (profile_id=? AND party_id=?)"},
      {document_brief_select({.profile_id = "p", .issued_or_sent_only = true}),
       "SEARCH d USING INDEX idx_documents_profile_created (profile_id=?)"},
      {document_brief_select({.profile_id = "p", .detail = BriefDetail::ListRow, .newest_first = true}),
       "SEARCH d USING INDEX idx_documents_profile_created (profile_id=?)", true},
      {numbered_keys_dated_select(),
       "SEARCH d USING INDEX idx_documents_profile_issue (profile_id=? AND issue_date>? AND issue_date<?)"},
      {numbered_keys_in_run_select(),
       "SEARCH d USING COVERING INDEX idx_documents_profile_number_runs (profile_id=? AND <expr>=? AND <expr>>? "
       "AND <expr><?)"},
      {numbered_keys_below_select(),
       "SEARCH d USING COVERING INDEX idx_documents_profile_number_runs (profile_id=? AND <expr>=? AND <expr><?)",
       true},
      {numbered_keys_starting_select(), "SEARCH d USING INDEX idx_documents_number_text (profile_id=? AND number_text>?"},
      {std::string(kDocumentSelect) +
           " WHERE d.profile_id = ?1 AND d.recurring_source_id IS NOT NULL AND d.status = 'draft' "
           "ORDER BY d.created_at",
       "SEARCH d USING INDEX idx_documents_recurring_drafts (profile_id=?)"},
      // The profile's documents counted from an index alone, as any count
      // of them is; then only the few that carry no PDF.
      {std::string(row_sql::kPackPdfCount),
       "SEARCH documents USING COVERING INDEX idx_documents_profile_party (profile_id=?)"},
      {std::string(row_sql::kPackPdfCount), "SEARCH documents USING INDEX idx_documents_profile_unfiled (profile_id=?)"},
      {std::string(row_sql::kPackPdfCount), "SEARCH d USING INDEX idx_documents_profile_void_filed (profile_id=?)"},
      {document_brief_select({.profile_id = "p", .detail = BriefDetail::ListRow, .newest_first = true,
                              .search_text = "lobe"}),
       "SCAN document_search VIRTUAL TABLE INDEX", true},
      {document_brief_select({.profile_id = "p", .newest_first = true, .currency = "EUR", .except_id = "d",
                              .creditable_only = true}),
       "SEARCH d USING INDEX idx_documents_profile_currency (currency=? AND profile_id=?)"},
      {document_brief_select({.profile_id = "p", .issued_or_sent_only = true, .newest_first = true,
                              .credited_doc_id = "d"}),
       "SEARCH d USING INDEX idx_documents_original (original_doc_id=?)"},
      {std::string(kNthNewestIssueDateSql), "SEARCH d USING INDEX idx_documents_profile_issue (profile_id=?)", true},
      {std::string(kHomeUnkeptSql), "SEARCH d USING INDEX idx_documents_profile_unkept (profile_id=?)"},
      {std::string(kHomeCurrencyFiguresSql), "SEARCH c USING PRIMARY KEY (profile_id=?)"},
      {std::string(kHomeOverdueFiguresSql), "SEARCH b USING PRIMARY KEY (profile_id=? AND due_date<?)", true},
      {std::string(kHomeOpenBriefsSql),
       "SEARCH l USING INDEX idx_list_open_key (profile_id=? AND <expr>=? AND (due_date,created_at)>(?,?))", true},
      {std::string(kHomeOpenBriefsSql), "SEARCH d USING INTEGER PRIMARY KEY (rowid=?)", true},
      {std::string(kHomeOpenUndatedBriefsSql), "SEARCH l USING INDEX idx_list_open_key (profile_id=? AND <expr>=?",
       true},
      {std::string(kHomeUnkeptSql), "SEARCH l USING COVERING INDEX idx_list_state (profile_id=? AND list_state=?)"},
      {std::string(kHomeOpenCountSql), "SEARCH c USING PRIMARY KEY (profile_id=?)"},
  };
  for (const Case& c : cases) {
    std::string plan;
    // Parameters such as ?1 can stay unbound, since explaining a query does not run it. The
    // newline after each row also ends the last one, which the search for "SCAN d\n" relies on.
    for (const auto& row : testing::rows_of(db, "EXPLAIN QUERY PLAN " + c.sql)) plan += row + "\n";
    EXPECT_NE(plan.find(c.wanted), std::string::npos) << c.sql << "\n" << plan;
    // A walk of the documents table itself ("SCAN d", not "SCAN document_search").
    EXPECT_EQ(plan.find("SCAN d\n"), std::string::npos) << c.sql << "\n" << plan;
    // With a space after the alias, this catches a scan that goes through an index, "SCAN d USING
    // INDEX ...", which still visits every entry instead of seeking to a range.
    EXPECT_EQ(plan.find("SCAN d "), std::string::npos) << c.sql << "\n" << plan;
    // Cases without the flag may sort: an index that narrows by party, for instance, need not hold
    // the rows in the order asked for.
    if (c.index_order) {
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.sql << "\n" << plan;
    }
  }
}

}  // namespace
}  // namespace quorvane
