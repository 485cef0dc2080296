/*
 * Checks what opening a database gives and what its schema enforces. Fresh files are compared with
 * the tables of columns and foreign keys written out here, and then come reopening, paths that
 * cannot be opened, and files that refuse writing. The schema rules run on in-memory databases
 * seeded with two profiles, each with one document type. The last tests cover ids and the clock
 * that a connection takes its time stamps from. A schema change has to be made in the expected
 * tables and the table count here as well.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "db/fault.h"
#include "db/migrations.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "util/uuid.h"

namespace quorvane {
namespace {

using testing::int_of;
using testing::rows_of;
using testing::TempDir;
using Rows = std::vector<std::string>;

// Each column as "name TYPE", then " NN" when NOT NULL, " =default" and
// " PK" when part of the primary key; straight from the tables the
// application's records rely on.
const std::map<std::string, Rows> kTables = {
    {"profiles",
     {"id TEXT PK", "display_name TEXT NN", "legal_name TEXT NN", "trading_name TEXT", "is_company INTEGER NN",
      "addr1 TEXT", "addr2 TEXT", "city TEXT", "region TEXT", "postcode TEXT", "country TEXT", "phone TEXT",
      "email TEXT", "website TEXT", "tax_id TEXT", "tax_id_label TEXT", "second_id TEXT", "second_id_label TEXT",
      "default_tax_rate INTEGER", "prices_include_tax INTEGER NN =0", "payment_note TEXT", "currency TEXT NN",
      "due_days INTEGER NN", "paper TEXT NN", "number_style TEXT", "date_style TEXT", "docs_folder_bookmark BLOB",
      "archived INTEGER NN =0", "created_at INTEGER NN", "updated_at INTEGER NN", "edited_at INTEGER NN =0"}},
    {"assets",
     {"id TEXT PK", "profile_id TEXT NN", "kind TEXT NN", "bytes BLOB NN", "mime TEXT NN", "w INTEGER NN",
      "h INTEGER NN", "created_at INTEGER NN"}},
    {"profile_marks", {"profile_id TEXT NN PK", "kind TEXT NN PK", "asset_id TEXT NN"}},
    {"doc_types",
     {"id TEXT PK", "profile_id TEXT NN", "builtin TEXT", "name TEXT NN", "prefix TEXT NN",
      "next_number INTEGER NN =1", "last_alloc_year INTEGER", "reset_yearly INTEGER NN =0", "pad INTEGER",
      "purpose TEXT NN", "default_notes TEXT", "layout_json TEXT NN", "recurring_interval TEXT",
      "recurring_next TEXT", "recurring_anchor_day INTEGER", "archived INTEGER NN =0", "sort_order INTEGER NN =0",
      "created_at INTEGER NN", "updated_at INTEGER NN", "edited_at INTEGER NN =0"}},
    {"counterparties",
     {"id TEXT PK", "profile_id TEXT NN", "name TEXT NN", "address TEXT", "email TEXT", "phone TEXT", "tax_id TEXT",
      "currency TEXT", "due_days INTEGER", "notes TEXT", "archived INTEGER NN =0", "created_at INTEGER NN",
      "updated_at INTEGER NN", "edited_at INTEGER NN =0"}},
    {"catalog_lines",
     {"id TEXT PK", "profile_id TEXT NN", "description TEXT NN", "unit TEXT", "unit_price INTEGER NN",
      "tax_rate INTEGER", "sort_order INTEGER NN =0", "edited_at INTEGER NN =0", "created_at INTEGER NN =0"}},
    {"documents",
     {"id TEXT PK", "profile_id TEXT NN", "type_id TEXT NN", "number INTEGER", "number_text TEXT", "status TEXT NN",
      "imported_duplicate INTEGER NN =0", "party_id TEXT", "party_json TEXT NN", "issuer_json TEXT",
      "currency TEXT NN", "issue_date TEXT NN", "supply_date TEXT", "due_date TEXT", "reference TEXT", "notes TEXT",
      "lines_json TEXT NN", "totals_json TEXT", "layout_snapshot_json TEXT NN", "original_doc_id TEXT",
      "pdf_sha256 TEXT", "pdf_path TEXT", "issued_at INTEGER", "recurring_source_id TEXT",
      "created_at INTEGER NN", "updated_at INTEGER NN", "void_reason TEXT", "valid_until TEXT", "signer_id TEXT",
      "gross_minor INTEGER", "balance_minor INTEGER NN =0", "edited_at INTEGER NN =0"}},
    {"payments",
     {"id TEXT PK", "document_id TEXT NN", "paid_on TEXT NN", "amount_minor INTEGER NN", "method TEXT NN",
      "reference TEXT", "created_at INTEGER NN"}},
    {"settings", {"key TEXT PK", "value TEXT"}},
    {"recurring_log",
     {"id TEXT PK", "source_kind TEXT NN", "source_id TEXT NN", "ran_at INTEGER NN", "created_document_id TEXT"}},
    {"signers",
     {"id TEXT PK", "profile_id TEXT NN", "name TEXT NN =''", "title TEXT", "asset_id TEXT",
      "sort_order INTEGER NN =0", "created_at INTEGER NN", "updated_at INTEGER NN", "edited_at INTEGER NN =0"}},
    {"document_pdfs", {"document_id TEXT PK", "pdf_blob BLOB NN"}},
    {"home_currency_figures",
     {"profile_id TEXT NN PK", "currency TEXT NN PK", "receivable_high INTEGER NN", "receivable_low INTEGER NN",
      "magnitude_high INTEGER NN", "documents INTEGER NN", "first_document_id TEXT NN"}},
    {"home_due_balances",
     {"profile_id TEXT NN PK", "due_date TEXT NN PK", "currency TEXT NN PK", "balance_high INTEGER NN",
      "balance_low INTEGER NN", "documents INTEGER NN"}},
    {"home_open_counts", {"profile_id TEXT NN PK", "documents INTEGER NN"}},
    {"document_short_search", {"gram TEXT NN PK", "doc_rowid INTEGER NN PK"}},
    {"document_short_search_counts", {"profile_id TEXT NN PK", "gram TEXT NN PK", "n INTEGER NN"}},
    {"document_short_search_rows", {"doc_rowid INTEGER PK", "profile_id TEXT NN", "grams TEXT NN"}},
    {"document_short_search_stale", {"doc_rowid INTEGER PK"}},
};

// Foreign keys as "column->table(column)"; none has an action.
const std::map<std::string, Rows> kForeignKeys = {
    {"assets", {"profile_id->profiles(id)"}},
    {"profile_marks", {"asset_id->assets(id)", "profile_id->profiles(id)"}},
    {"doc_types", {"profile_id->profiles(id)"}},
    {"counterparties", {"profile_id->profiles(id)"}},
    {"catalog_lines", {"profile_id->profiles(id)"}},
    {"documents", {"party_id->counterparties(id)", "profile_id->profiles(id)", "type_id->doc_types(id)"}},
    {"payments", {"document_id->documents(id)"}},
    {"signers", {"asset_id->assets(id)", "profile_id->profiles(id)"}},
};

// Builds one line per column from SQLite's table_info, in the order of declaration: a required
// integer `archived` with default 0 reads "archived INTEGER NN =0". `pk` is the column's position
// in the primary key, counted from 1, and 0 outside it. "notnull" is quoted because it is also an
// SQL keyword.
Rows columns_of(Connection& db, const std::string& table) {
  Rows out;
  for (const auto& row :
       rows_of(db, "SELECT name || ' ' || type || iif(\"notnull\", ' NN', '') || "
                   "iif(dflt_value IS NULL, '', ' =' || dflt_value) || iif(pk > 0, ' PK', '') "
                   "FROM pragma_table_info('" + table + "') ORDER BY cid")) {
    out.push_back(row);
  }
  return out;
}

// A file that cannot be read comes back as an empty string, so a caller comparing two reads first
// checks that one is not empty.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OpenDatabase, NewFileGetsTheWholeSchemaInWalMode) {
  TempDir dir;
  const std::string path = dir.file("quorvane.sqlite3");
  auto db = open_database_file(path);
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(testing::user_version(*db), kSchemaVersion);
  EXPECT_EQ(rows_of(*db, "PRAGMA journal_mode"), Rows{"wal"});
  // SQLite keeps foreign key enforcement and the busy timeout per connection, not in the file, so
  // each open has to set them again. The timeout is in milliseconds.
  EXPECT_EQ(int_of(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(int_of(*db, "PRAGMA busy_timeout"), 5000);
  // Looked for while the connection is open, since SQLite normally removes the log when the last
  // connection closes.
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));

  // With the search index and the five tables that hold it, and the
  // records list's rows and counts, home's open count, the deletions a
  // restore reads, the four tables of the short searches' index, and the
  // version of the collator the list's keys were made with.
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 29);
  // The schema text is matched rather than the columns, because the tokenizer appears only there.
  // The doubled quotes are how SQL writes a quote inside a string, and the row "1" means that the
  // pattern matched.
  EXPECT_EQ(rows_of(*db, "SELECT sql LIKE '%fts5(number_text, party_name, reference, tokenize = ''trigram'')' FROM "
                         "sqlite_master WHERE name = 'document_search'"),
            Rows{"1"});
  // Names 19 of the 29 tables; the others are covered only by the count above, so a new table
  // fails that check even when nobody lists it here.
  for (const auto& [table, columns] : kTables) EXPECT_EQ(columns_of(*db, table), columns) << table;
  // A key with an action is filtered out by the WHERE clause and so goes missing from the result,
  // which fails the comparison. That is why document_pdfs, whose key cascades, is checked by
  // itself below.
  for (const auto& [table, keys] : kForeignKeys) {
    EXPECT_EQ(rows_of(*db, "SELECT \"from\" || '->' || \"table\" || '(' || \"to\" || ')' FROM pragma_foreign_key_list('" +
                               table + "') WHERE on_delete = 'NO ACTION' AND on_update = 'NO ACTION' ORDER BY 1"),
              keys)
        << table;
  }
  // A document's stored PDF goes with the document.
  EXPECT_EQ(rows_of(*db, "SELECT \"from\" || '->' || \"table\" || '(' || \"to\" || ') ' || on_delete || ' ' || "
                         "on_update FROM pragma_foreign_key_list('document_pdfs')"),
            Rows{"document_id->documents(id) CASCADE CASCADE"});
  // The two leading digits are the unique and partial flags, so "11" is a unique index over only
  // some of the rows. Column order matters too: the profile comes first.
  EXPECT_EQ(rows_of(*db, "SELECT il.\"unique\" || il.partial || ' ' || group_concat(ii.name, ',') "
                         "FROM pragma_index_list('documents') il, pragma_index_info(il.name) ii "
                         "WHERE il.name = 'idx_documents_number_text' GROUP BY il.name"),
            Rows{"11 profile_id,number_text"});
  // Here "00" means neither unique nor partial: two signers of a profile may share a sort order.
  EXPECT_EQ(rows_of(*db, "SELECT il.\"unique\" || il.partial || ' ' || group_concat(ii.name, ',') "
                         "FROM pragma_index_list('signers') il, pragma_index_info(il.name) ii "
                         "WHERE il.name = 'idx_signers_profile' GROUP BY il.name"),
            Rows{"00 profile_id,sort_order"});
}

TEST(OpenDatabase, ReopeningACurrentFileChangesNothingInIt) {
  TempDir dir;
  const std::string path = dir.file("quorvane.sqlite3");
  {
    // The block closes the connection before the bytes are read. On the last close SQLite moves
    // the log into the main file, so the row is part of what is compared.
    auto db = open_database_file(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("INSERT INTO settings(key, value) VALUES ('k', 'v')"));
  }
  const std::string before = file_bytes(path);
  ASSERT_FALSE(before.empty());
  {
    // This open only reads, so a difference in the bytes afterwards would come from opening: a
    // migration run again, say, or a version rewritten.
    auto db = open_database_file(path);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(rows_of(*db, "SELECT value FROM settings"), Rows{"v"});
  }
  EXPECT_EQ(file_bytes(path), before);
}

TEST(OpenDatabase, RefusesWhatCannotBeOpened) {
  TempDir dir;
  const std::string garbage = dir.file("garbage.sqlite3");
  // A whole block of 'x' lacks the header SQLite looks for, so the file is refused as no database
  // instead of being taken for an empty one.
  std::ofstream(garbage) << std::string(4096, 'x');
  struct Case {
    std::string path;
    std::string text;
  };
  // The third path needs its explicit length: 3 letters, the NUL and the 8 characters of
  // ".sqlite3" make 12, and without it the string would end at the NUL. The fourth holds 0xff, a
  // byte that never occurs in UTF-8.
  const Case cases[] = {
      {dir.file("missing/quorvane.sqlite3"), "sqlite error: unable to open database file"},
      {garbage, "sqlite error: file is not a database"},
      {dir.file(std::string("nul\0.sqlite3", 12)), "sqlite error: path contains a NUL character at position "},
      {dir.file("bad\xff.sqlite3"), "sqlite error: path is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto db = open_database_file(c.path);
    ASSERT_FALSE(db) << c.path;
    EXPECT_EQ(db.error().kind(), DbError::Kind::Sqlite);
    // Only the start is compared, because the NUL message goes on with a position that depends on
    // the length of the temporary folder's path.
    EXPECT_EQ(db.error().text().substr(0, c.text.size()), c.text);
  }
  // A refused open must leave nothing behind: no folder made for the missing path, and the foreign
  // file unchanged.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  EXPECT_EQ(file_bytes(garbage), std::string(4096, 'x'));
}

// A file of the books that the system opens for reading only (an open for
// writing refused, as for a file one may read but not write): once is
// mended by the second open, always refuses the open with the file and the
// reason, rather than handing out books that refuse every write; on a new
// file and on books already made.
TEST(OpenDatabase, BooksThatTakeNoWritesAreOpenedAgainThenRefusedNamingTheFile) {
  struct Case {
    const char* name;
    const char* suffix;
    unsigned times;  // 0: every open
    bool existing;
  };
  // Each suffix picks the file whose opening fails: "-shm" the log's index, "-wal" the log, and
  // the full name the database itself.
  const Case cases[] = {
      {"the log's index once, at a first start", "-shm", 1, false},
      {"the log's index once", "-shm", 1, true},
      {"the log once", "-wal", 1, true},
      {"the log's index always, at a first start", "-shm", 0, false},
      {"the log's index always", "-shm", 0, true},
      {"the log always", "-wal", 0, true},
      {"the database always", "quorvane.sqlite3", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("quorvane.sqlite3");
    if (c.existing) {
      // Lives only in this block, so the books are closed again before the fault is set and the
      // open under test starts from files at rest.
      Connection made = open_database_file(path).value();
      ASSERT_TRUE(made.execute("CREATE TABLE kept(x)"));
    }
    // The fault lasts as long as the lambda, so it covers the open alone; the insert further down
    // runs without it.
    DbResult<Connection> db = [&] {
      ScopedDbOpenFault fault({.suffix = c.suffix, .error = EACCES, .times = c.times});
      return open_database_file(path);
    }();
    // A single failure must be invisible to the caller, and a write proves that the connection is
    // not a read-only one.
    if (c.times == 1) {
      ASSERT_TRUE(db) << db.error().text();
      EXPECT_TRUE(db->execute("INSERT INTO settings(key, value) VALUES ('k', 'v')"));
      continue;
    }
    ASSERT_FALSE(db);
    // A suffix starting with '-' names a file beside the database, so it is added to the path; the
    // other suffix is the end of the path itself, which is then named as it is. "Permission
    // denied" is the system's text for EACCES.
    const std::string file = c.suffix[0] == '-' ? path + c.suffix : path;
    EXPECT_EQ(db.error().text(), "sqlite error: cannot open " + file + " for writing: Permission denied");
  }
}

TEST(OpenDatabase, MemoryDatabasesAreMigratedAndPrivate) {
  auto a = open_memory_database();
  auto b = open_memory_database();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(testing::user_version(*a), kSchemaVersion);
  // An in-memory database cannot use WAL, so SQLite reports "memory" here although a file gets
  // "wal".
  EXPECT_EQ(rows_of(*a, "PRAGMA journal_mode"), Rows{"memory"});
  EXPECT_EQ(int_of(*a, "PRAGMA foreign_keys"), 1);
  // The row goes into one database and is looked for in the other: a shared memory database would
  // show it in both.
  ASSERT_TRUE(a->execute("INSERT INTO settings(key, value) VALUES ('only', 'a')"));
  EXPECT_EQ(int_of(*b, "SELECT COUNT(*) FROM settings"), 0);
}

// Starts each test from two profiles with one document type each, the parents that the foreign
// keys of a document ask for. The second pair lets a test try the same number under another
// profile.
class SchemaRules : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_memory_database()).value();
    ASSERT_TRUE(db_.execute_batch(
        "INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, created_at, "
        "updated_at) VALUES ('p1', 'A', 'A', 1, 'EUR', 30, 'A4', 0, 0), ('p2', 'B', 'B', 0, 'EUR', 30, 'A4', 0, 0);"
        "INSERT INTO doc_types(id, profile_id, name, prefix, purpose, layout_json, created_at, updated_at) "
        "VALUES ('t1', 'p1', 'Invoice', 'INV-', 'sales', '{}', 0, 0), ('t2', 'p2', 'Invoice', 'INV-', 'sales', "
        "'{}', 0, 0);"));
  }
  // Sets only the columns the number rule depends on and fills the other required ones with fixed
  // values, so a refusal points at the arguments. An empty `number_text` is stored as NULL, and a
  // failed statement is handed back to the caller.
  DbResult<void> insert_document(std::string_view id, std::string_view profile, std::string_view type,
                                 std::optional<std::string_view> number_text, int imported_duplicate) {
    QV_TRY(db_.execute(
        "INSERT INTO documents(id, profile_id, type_id, number_text, status, imported_duplicate, party_json, "
        "currency, issue_date, lines_json, layout_snapshot_json, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'issued', ?5, '{}', 'EUR', '2025-01-01', '[]', '{}', 0, 0)",
        id, profile, type, number_text, imported_duplicate));
    return {};
  }
  Connection db_;
};

TEST_F(SchemaRules, EveryConstraintFailureIsADuplicate) {
  // In order: a primary key taken by a stored row, one taken within the same statement, a NULL in
  // a required column, a kind the assets table does not accept, a parent that does not exist, and
  // a parent still in use, since t1 belongs to p1. All six come out with the same text, so a
  // caller cannot tell them apart by it.
  const char* statements[] = {
      "INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, created_at, "
      "updated_at) VALUES ('p1', 'A', 'A', 1, 'EUR', 30, 'A4', 0, 0)",
      "INSERT INTO settings(key, value) VALUES ('a', 'b'), ('a', 'c')",
      "INSERT INTO catalog_lines(id, profile_id, description, unit_price) VALUES ('c1', 'p1', NULL, 1)",
      "INSERT INTO assets VALUES ('a1', 'p1', 'photo', X'00', 'image/png', 1, 1, 0)",
      "INSERT INTO catalog_lines(id, profile_id, description, unit_price) VALUES ('c1', 'nobody', 'x', 1)",
      "DELETE FROM profiles WHERE id = 'p1'",
  };
  for (const char* sql : statements) {
    // A refused statement is undone whole, including the first row of the two-row insert, so each
    // statement meets the same data as the one before.
    auto r = db_.execute(sql);
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(DbError(r.error()).text(), "refused: duplicate") << sql;
  }
}

TEST_F(SchemaRules, IssuedNumbersAreUniqueWithinAProfileExceptImportedDuplicates) {
  struct Case {
    const char* profile;
    const char* type;
    const char* number;
    int imported;
    bool accepted;
  };
  // Each is tried against one document of p1 numbered "INV-1".
  const Case cases[] = {
      {.profile = "p1", .type = "t1", .number = "INV-1", .imported = 0, .accepted = false},
      {.profile = "p1", .type = "t1", .number = "INV-1", .imported = 1, .accepted = true},
      {.profile = "p2", .type = "t2", .number = "INV-1", .imported = 0, .accepted = true},
      {.profile = "p1", .type = "t1", .number = "inv-1", .imported = 0, .accepted = true},
      {.profile = "p1", .type = "t1", .number = nullptr, .imported = 0, .accepted = true},
  };
  ASSERT_TRUE(insert_document("first", "p1", "t1", "INV-1", 0));
  for (const auto& c : cases) {
    // Each case inserts the id "second", so its row has to be gone before the next one. The
    // savepoint is never released here, and leaving the loop body undoes what was written under
    // it; otherwise the third case would fail on the primary key.
    auto sp = Savepoint::open(db_).value();
    const auto number = c.number ? std::optional<std::string_view>(c.number) : std::nullopt;
    auto r = insert_document("second", c.profile, c.type, number, c.imported);
    EXPECT_EQ(static_cast<bool>(r), c.accepted) << c.profile << " " << (c.number ? c.number : "NULL");
    if (!r) {
      // Pins the reason as well as the refusal: a statement failing for something other than a
      // constraint would have another kind.
      EXPECT_EQ(r.error().kind(), DbError::Kind::Duplicate);
    }
  }
}

TEST(StorageHelpers, IdsAndTimeStamps) {
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_uuid_string();
    ASSERT_TRUE(looks_like_uuid(id)) << id;
    // A UUID's groups have 8, 4, 4, 4 and 12 digits. The third starts at index 8 + 1 + 4 + 1 = 14
    // with the version, 4 for a random id, and the fourth at 14 + 4 + 1 = 19 with the variant,
    // which is 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
  }
}

// Every time stamp a row takes comes from the clock the connection was
// opened with, not from the machine's.
TEST(StorageHelpers, TimeStampsComeFromTheConnectionsClock) {
  platform::PinnedClock clock(1'700'000'000);
  auto db = open_memory_database(clock);
  ASSERT_TRUE(db);
  EXPECT_EQ(now_unix_secs(*db), 1'700'000'000);
  Connection moved = std::move(db).value();
  // Set only after the move, so a connection that had copied the time, or lost its link to this
  // clock, would not show the new value.
  clock.set(1'700'000'123);
  EXPECT_EQ(now_unix_secs(moved), 1'700'000'123) << "a moved connection keeps its clock";
  // 2024-01-01 lies behind every clock this runs on.
  EXPECT_GT(now_unix_secs(open_memory_database().value()), 1704067200);
}

}  // namespace
}  // namespace quorvane
