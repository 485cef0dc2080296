#include "db/migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "db/compaction.h"
#include "db/database.h"
#include "db/fault.h"
#include "db/indexes.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::int_of;
using testing::rows_of;
using testing::TempDir;
using Rows = std::vector<std::string>;

const char* const kOldTables[] = {"profiles",      "assets",    "profile_marks", "doc_types",
                                  "counterparties", "catalog_lines", "documents", "payments",
                                  "settings",      "recurring_log"};

// Rows of every table an earlier version has: two profiles, the first with
// a signature and a logo mark, and a document with its payment.
constexpr const char* kRows = R"sql(
INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, docs_folder_bookmark,
                     created_at, updated_at)
  VALUES ('p1', 'Caf' || char(233) || ' Ltd', 'Caf' || char(233) || ' Limited', 1, 'EUR', 30, 'A4', X'0102', 100, 100),
         ('p2', 'Solo', 'Jo Solo', 0, 'USD', 14, 'Letter', NULL, 101, 101);
INSERT INTO assets VALUES ('a1', 'p1', 'signature', X'89504E47', 'image/png', 10, 5, 102),
                          ('a2', 'p1', 'logo', X'FFD8', 'image/jpeg', 3, 4, 103);
INSERT INTO profile_marks VALUES ('p1', 'signature', 'a1'), ('p1', 'logo', 'a2');
INSERT INTO doc_types(id, profile_id, builtin, name, prefix, purpose, layout_json, recurring_interval,
                      recurring_next, recurring_anchor_day, created_at, updated_at)
  VALUES ('t1', 'p1', 'invoice', 'Invoice', 'INV-', 'sales', '{"v":1}', 'month', '2026-01-31', 31, 104, 104);
INSERT INTO counterparties(id, profile_id, name, address, created_at, updated_at)
  VALUES ('c1', 'p1', 'Client', '{}', 105, 105);
INSERT INTO catalog_lines(id, profile_id, description, unit_price) VALUES ('l1', 'p1', 'Hour', 10000);
INSERT INTO documents(id, profile_id, type_id, number, number_text, status, party_id, party_json, currency,
                      issue_date, due_date, lines_json, totals_json, layout_snapshot_json, pdf_blob, issued_at,
                      created_at, updated_at, original_doc_id)
  VALUES ('d1', 'p1', 't1', 1, 'INV-1', 'issued', 'c1', '{"name":"Client"}', 'EUR', '2025-01-02', '2025-02-01', '[]',
          '{"gross":12000}', '{}', X'25504446', 106, 106, 106, NULL),
         ('d2', 'p1', 't1', NULL, NULL, 'draft', NULL, '{}', 'EUR', '2025-01-03', NULL, '[]', NULL, '{}', NULL, NULL,
          107, 107, NULL),
         ('d3', 'p1', 't1', 2, 'INV-2', 'sent', NULL, '{}', 'EUR', '2025-01-04', NULL, '[]', '{"gross":2500}', '{}',
          randomblob(70000), 108, 108, 108, 'd1');
INSERT INTO payments VALUES ('pay1', 'd1', '2025-02-01', 5000, 'bank', 'ref 1', 108);
INSERT INTO settings VALUES ('ui_language', 'fr'), ('pin_failures', '0');
INSERT INTO recurring_log VALUES ('r1', 'type', 't1', 109, 'd1');
)sql";

// Builds a database at `version` as earlier builds left it, with rows: the
// rows are written at version 4 at the latest, in the columns it has, and
// the later steps run over them.
void build_at(Connection& db, int version) {
  const auto& steps = migration_steps();
  for (int i = 0; i < std::min(version, 4); ++i) ASSERT_TRUE(db.execute_batch(steps[static_cast<std::size_t>(i)]));
  if (version >= 1) {
    ASSERT_TRUE(db.execute_batch(kRows));
  }
  for (int i = 4; i < version; ++i) ASSERT_TRUE(db.execute_batch(steps[static_cast<std::size_t>(i)]));
  if (version >= 2) {
    ASSERT_TRUE(db.execute_batch("UPDATE documents SET void_reason = 'typo' WHERE id = 'd2';"));
  }
  if (version >= 3) {
    ASSERT_TRUE(db.execute_batch("UPDATE documents SET valid_until = '2025-03-01' WHERE id = 'd1';"));
  }
  ASSERT_TRUE(db.execute_batch("PRAGMA user_version = " + std::to_string(version) + ";"));
}

std::string build_file(const TempDir& dir, const std::string& name, int version) {
  const std::string path = dir.file(name);
  Connection db = testing::open_raw(path);
  build_at(db, version);
  return path;
}

Rows schema_of(Connection& db) {
  return rows_of(db, "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY type, name");
}

// The schema the migrations made: without the indexes added at open to
// serve the access functions, which are no part of it.
Rows migrated_schema_of(Connection& db) {
  Rows out;
  for (auto& line : schema_of(db)) {
    bool access = false;
    for (const auto& index : access_indexes()) {
      access = access || line.starts_with("index " + std::string(index.name) + ":");
    }
    if (!access) out.push_back(std::move(line));
  }
  return out;
}

// The schema a database has at each version, built step by step (without
// the indexes made at open, which a step may make early).
Rows reference_schema(int version) {
  Connection db = testing::open_raw(":memory:");
  for (int i = 0; i < version; ++i) EXPECT_TRUE(db.execute_batch(migration_steps()[static_cast<std::size_t>(i)]));
  return migrated_schema_of(db);
}

// Every row of the tables present, in the columns they have when taken.
struct Snapshot {
  std::map<std::string, std::string> columns;
  std::map<std::string, Rows> rows;
};

Snapshot snapshot(Connection& db) {
  Snapshot out;
  for (const char* table : kOldTables) {
    if (int_of(db, std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + table + "'") == 0) continue;
    out.columns[table] =
        rows_of(db, std::string("SELECT group_concat(name, ', ') FROM pragma_table_info('") + table + "')").at(0);
    out.rows[table] = rows_of(db, "SELECT " + out.columns[table] + " FROM " + table + " ORDER BY rowid");
  }
  return out;
}

// The same rows read again later, in the columns they had; a document's
// PDF bytes from the table they move to once they have left the row.
std::map<std::string, Rows> rows_again(Connection& db, const Snapshot& before) {
  std::map<std::string, Rows> out;
  const bool moved = int_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'document_pdfs'") == 1;
  for (const auto& [table, columns] : before.columns) {
    std::string read = columns;
    if (table == "documents" && moved) {
      const std::size_t at = read.find("pdf_blob");
      if (at != std::string::npos) {
        read.replace(at, 8, "(SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id)");
      }
    }
    out[table] = rows_of(db, "SELECT " + read + " FROM " + table + " ORDER BY rowid");
  }
  return out;
}

TEST(Migrations, EveryEarlierVersionIsBroughtUpKeepingEveryRow) {
  for (int version = 1; version < kSchemaVersion; ++version) {
    SCOPED_TRACE(version);
    TempDir dir;
    const std::string path = build_file(dir, "old.sqlite3", version);
    Snapshot before;
    {
      Connection old_db = testing::open_raw(path);
      before = snapshot(old_db);
    }

    auto db = open_database_file(path);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(testing::user_version(*db), kSchemaVersion);
    EXPECT_EQ(migrated_schema_of(*db), reference_schema(static_cast<int>(kSchemaVersion)));
    EXPECT_EQ(rows_again(*db, before), before.rows);
    EXPECT_EQ(testing::integrity(*db), "ok");
    EXPECT_TRUE(rows_of(*db, "PRAGMA foreign_key_check").empty());
    EXPECT_EQ(rows_of(*db, "SELECT signer_id FROM documents"), (Rows{"NULL", "NULL", "NULL"}));
    // Every stored PDF moved, byte for byte, and no row kept the column.
    EXPECT_EQ(rows_of(*db, "SELECT document_id, length(pdf_blob) FROM document_pdfs ORDER BY rowid"),
              (Rows{"d1|4", "d3|70000"}));
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = 'pdf_blob'"), 0);
    // Each balance is the gross less the payment and the linked sent credit
    // note; a draft without totals owes nothing.
    EXPECT_EQ(rows_of(*db, "SELECT id, quote(gross_minor), quote(balance_minor) FROM documents ORDER BY rowid"),
              (Rows{"d1|12000|4500", "d2|NULL|0", "d3|2500|2500"}));
    // Every row is in the search index under its rowid, its party's name
    // read from the snapshot.
    EXPECT_EQ(rows_of(*db, "SELECT d.id, quote(s.number_text), quote(s.party_name) FROM documents d JOIN "
                           "document_search s ON s.rowid = d.rowid ORDER BY d.rowid"),
              (Rows{"d1|'INV-1'|'Client'", "d2|NULL|NULL", "d3|'INV-2'|NULL"}));
    // The home screen's figures are filled from the balances: both sales
    // documents are owed (d3 corrects d1 but is of a sales type), the
    // earlier first; only d1 has a due date.
    EXPECT_EQ(rows_of(*db, "SELECT * FROM home_currency_figures"), Rows{"p1|EUR|0|7000|2|2|d1"});
    EXPECT_EQ(rows_of(*db, "SELECT * FROM home_due_balances"), Rows{"p1|2025-02-01|EUR|0|4500|1"});
    // Home's open list counts the same two.
    EXPECT_EQ(rows_of(*db, "SELECT * FROM home_open_counts"), Rows{"p1|2"});
    // The short searches' index holds every row once the file is open, the
    // marks cleared: "in" is in both numbers and in d1's party name.
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM document_short_search_stale"), 0);
    EXPECT_EQ(rows_of(*db, "SELECT profile_id, n FROM document_short_search_counts WHERE gram = 'in'"), Rows{"p1|2"});
    EXPECT_EQ(rows_of(*db, "SELECT profile_id, n FROM document_short_search_counts WHERE gram = 'c'"), Rows{"p1|1"});
    // Each profile, type and signer counts as edited when it last changed;
    // a catalogue line, which kept no time, as edited when the step ran.
    EXPECT_EQ(rows_of(*db, "SELECT id, edited_at FROM profiles ORDER BY id"), (Rows{"p1|100", "p2|101"}));
    EXPECT_EQ(rows_of(*db, "SELECT id, edited_at FROM doc_types"), Rows{"t1|104"});
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM signers WHERE edited_at != updated_at"), 0);
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM counterparties WHERE edited_at != updated_at"), 0);
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM documents WHERE edited_at != updated_at"), 0);
    EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM catalog_lines WHERE created_at != edited_at"), 0);
    EXPECT_NEAR(static_cast<double>(int_of(*db, "SELECT edited_at FROM catalog_lines")),
                static_cast<double>(platform::real_clock().now_unix_secs()), 5.0);

    // The one signature mark became the one signer; the logo did not, and
    // the mark itself stays. (A file at version 4 or later got its rows
    // after that step.)
    if (version >= 4) continue;
    const auto now = platform::real_clock().now_unix_secs();
    EXPECT_EQ(rows_of(*db, "SELECT profile_id, quote(name), quote(title), asset_id, sort_order, "
                           "length(id) = 32 AND id NOT GLOB '*[^0-9a-f]*', created_at = updated_at FROM signers"),
              Rows{"p1|''|NULL|a1|0|1|1"});
    EXPECT_NEAR(static_cast<double>(int_of(*db, "SELECT created_at FROM signers")), static_cast<double>(now), 5.0);
  }
}

// A file of version 4 holding 500 stored PDFs of 60 kB: the migration that
// moves them out of the documents rows leaves the file twice its size, and
// the one compaction after it brings it back, keeping every row where it
// was (rowids included, which the search index is keyed by).
// A file older than the records list has its list made at the start in
// the locale it is opened for, once: recorded, so that the start's own
// ordering in the system locale finds nothing to do, and its indexes in
// that locale's order. Swedish puts Ä after Z; the root rules put it with A.
TEST(Migrations, AListMadeByTheMigrationIsOrderedInTheLocaleAskedFor) {
  const std::string names = "UPDATE documents SET party_json = json_object('name', CASE id WHEN 'd1' THEN "
                            "'\xc3\x84rla' WHEN 'd2' THEN 'Zed' ELSE 'Adam' END);";
  for (const auto& [locale, order] : std::vector<std::pair<std::string, Rows>>{
           {"sv_SE", {"Adam", "Zed", "\xc3\x84rla"}}, {"", {"Adam", "\xc3\x84rla", "Zed"}}}) {
    SCOPED_TRACE(locale);
    TempDir dir;
    const std::string path = build_file(dir, "old.sqlite3", static_cast<int>(kListSchemaVersion) - 1);
    {
      Connection old_db = testing::open_raw(path);
      ASSERT_TRUE(old_db.execute_batch(names));
    }
    auto db = open_database_file(path, platform::real_clock(), locale);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(rows_of(*db, "SELECT value FROM settings WHERE key = 'list_collation'"),
              locale.empty() ? Rows{} : Rows{locale});
    EXPECT_EQ(rows_of(*db, "SELECT party_name FROM document_list INDEXED BY idx_list_party WHERE profile_id = 'p1' "
                           "ORDER BY coalesce(party_name, '') COLLATE qv_list"),
              order);
    EXPECT_EQ(testing::integrity(*db), "ok");
  }
}

TEST(Compaction, AMigratedFileDoesNotStayTwiceItsSize) {
  TempDir dir;
  const std::string path = build_file(dir, "v4.sqlite3", 4);
  {
    Connection old_db = testing::open_raw(path);
    ASSERT_TRUE(old_db.execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO documents(id, profile_id, type_id, number, number_text, status, party_json, currency, "
        "issue_date, lines_json, totals_json, layout_snapshot_json, pdf_blob, issued_at, created_at, updated_at) "
        "SELECT 'k' || i, 'p1', 't1', 100 + i, 'INV-' || (100 + i), 'issued', '{\"name\":\"Client ' || i || "
        "'\"}', 'EUR', '2025-03-01', '[]', '{\"gross\":100}', '{}', randomblob(60000), 1, 1, 1 FROM n;"));
  }
  auto db = open_database_file(path);
  ASSERT_TRUE(db) << db.error().text();
  const auto pages = [&] { return int_of(*db, "PRAGMA page_count"); };
  const auto free_pages = [&] { return int_of(*db, "PRAGMA freelist_count"); };
  const auto recorded = [&] { return int_of(*db, "SELECT COUNT(*) FROM settings WHERE key = 'compacted_after_migration'"); };
  ASSERT_GT(free_pages() * 3, pages()) << "the migration left the copied pages free";
  const Rows rowids = rows_of(*db, "SELECT rowid, id FROM documents ORDER BY rowid");
  const Rows pdfs = rows_of(*db, "SELECT document_id, length(pdf_blob), hex(substr(pdf_blob, 1, 16)) FROM document_pdfs ORDER BY rowid");
  const Rows found = rows_of(*db, "SELECT rowid FROM document_search WHERE document_search MATCH '\"Client 499\"'");
  EXPECT_EQ(found.size(), 1u);

  // A disk without room for the copy: nothing happens, nothing is recorded.
  auto cramped = compact_once_after_migration(*db, 1u << 20);
  ASSERT_TRUE(cramped) << cramped.error().text();
  EXPECT_EQ(cramped->kind, CompactionOutcome::Kind::NoRoom);
  EXPECT_GT(cramped->bytes_needed, 50'000'000u);
  EXPECT_EQ(recorded(), 0);

  const std::int64_t before = pages();
  auto compacted = compact_once_after_migration(*db, std::uint64_t{1} << 40);
  ASSERT_TRUE(compacted) << compacted.error().text();
  EXPECT_EQ(compacted->kind, CompactionOutcome::Kind::Compacted);
  EXPECT_LE(free_pages() * kCompactionFreeShare, pages());
  EXPECT_LT(pages() * 10, before * 6);
  EXPECT_LT(std::filesystem::file_size(path), static_cast<std::uintmax_t>(pages() + 1) * 4096u);
  EXPECT_EQ(recorded(), 1);
  EXPECT_EQ(rows_of(*db, "SELECT rowid, id FROM documents ORDER BY rowid"), rowids);
  EXPECT_EQ(rows_of(*db, "SELECT document_id, length(pdf_blob), hex(substr(pdf_blob, 1, 16)) FROM document_pdfs ORDER BY rowid"), pdfs);
  EXPECT_EQ(rows_of(*db, "SELECT rowid FROM document_search WHERE document_search MATCH '\"Client 499\"'"), found);
  EXPECT_EQ(testing::integrity(*db), "ok");

  // Should a SQLite renumber the rows, what is keyed or ordered by their
  // rowids is made again from the documents.
  const auto searched = [&] {
    return rows_of(*db, "SELECT d.id FROM document_search s JOIN documents d ON d.rowid = s.rowid WHERE "
                        "document_search MATCH '\"Client 499\"'");
  };
  const auto home_figures = [&] {
    Rows out = rows_of(*db, "SELECT * FROM home_currency_figures");
    for (std::string& row : rows_of(*db, "SELECT * FROM home_due_balances")) out.push_back(std::move(row));
    return out;
  };
  const Rows figures = home_figures();
  const Rows by_id = searched();
  ASSERT_EQ(by_id, Rows{"k499"});
  ASSERT_TRUE(db->execute("UPDATE documents SET rowid = rowid + 100000"));
  EXPECT_EQ(searched(), Rows{});
  ASSERT_TRUE(db->execute_batch("BEGIN;" + rowid_keyed_tables_refill_sql() + "COMMIT;"));
  EXPECT_EQ(searched(), by_id);
  EXPECT_EQ(home_figures(), figures);

  // Once done, never again: not even the free pages are counted.
  ASSERT_TRUE(db->execute("DELETE FROM document_pdfs"));
  EXPECT_EQ(compact_once_after_migration(*db, std::uint64_t{1} << 40).value().kind,
            CompactionOutcome::Kind::AlreadyDone);
}

// The record is a setting, so a file already at today's version is
// compacted once too; a file with few free pages is only recorded; a later
// step that rewrites most of the file clears the record with its own
// transaction, so that its file is compacted again.
TEST(Compaction, OnceForEveryFileAndAgainAfterAStepThatRewritesIt) {
  TempDir dir;
  auto db = open_database_file(dir.file("current.sqlite3"));
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(compact_once_after_migration(*db, std::uint64_t{1} << 40).value().kind,
            CompactionOutcome::Kind::NotNeeded);
  EXPECT_EQ(compact_once_after_migration(*db, 0).value().kind, CompactionOutcome::Kind::AlreadyDone);

  const std::string path = build_file(dir, "v4.sqlite3", 4);
  {
    Connection old_db = testing::open_raw(path);
    ASSERT_TRUE(old_db.execute_batch("INSERT INTO settings VALUES ('compacted_after_migration', '1');"));
  }
  auto migrated = open_database_file(path);
  ASSERT_TRUE(migrated) << migrated.error().text();
  EXPECT_EQ(int_of(*migrated, "SELECT COUNT(*) FROM settings WHERE key = 'compacted_after_migration'"), 0);
}

// Every file of the folder with its bytes, to show nothing was written;
// but the log's shared-memory index, which any reader of a log makes and
// which holds no data.
std::map<std::string, std::string> folder_bytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string().ends_with("-shm")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(Migrations, ALaterVersionIsRefusedAndNothingIsWritten) {
  const std::int64_t later = kSchemaVersion + 2;
  const std::string refusal = "This data folder was last used by a newer Quorvane (schema version " +
                              std::to_string(later) + "); this version reads up to " +
                              std::to_string(kSchemaVersion) + ". Nothing was changed.";
  // A file closed cleanly, and one whose last changes (the version among
  // them) are still in its write-ahead log, as after a kill.
  for (const bool in_log : {false, true}) {
    SCOPED_TRACE(in_log ? "version in the log" : "version in the file");
    TempDir dir;
    const std::string path = dir.file("future.sqlite3");
    {
      Connection db = testing::open_raw(dir.file("writer.sqlite3"));
      ASSERT_TRUE(db.execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE future(x); INSERT INTO future VALUES (42);"
                                   "PRAGMA user_version = " + std::to_string(later) + ";"));
      if (in_log) {
        // Copied while the writer is open, so the log is not checkpointed.
        std::filesystem::copy_file(dir.file("writer.sqlite3"), path);
        std::filesystem::copy_file(dir.file("writer.sqlite3-wal"), path + "-wal");
      }
    }
    if (!in_log) std::filesystem::copy_file(dir.file("writer.sqlite3"), path);
    for (const char* name : {"writer.sqlite3", "writer.sqlite3-wal", "writer.sqlite3-shm"}) {
      std::filesystem::remove(dir.file(name));
    }
    ASSERT_EQ(std::filesystem::exists(path + "-wal"), in_log);
    const auto before = folder_bytes(dir.path());

    for (int read_only = 0; read_only < 2; ++read_only) {
      auto db = read_only != 0 ? open_database_file_read_only(path) : open_database_file(path);
      ASSERT_FALSE(db);
      EXPECT_EQ(db.error().kind(), DbError::Kind::NewerSchema);
      EXPECT_EQ(db.error().text(), refusal);
      EXPECT_EQ(folder_bytes(dir.path()), before);
    }
    // A connection that reached the migrations another way is refused there
    // too, and the file stays as it was.
    {
      Connection raw = testing::open_raw(path);
      auto migrated = run_migrations(raw);
      ASSERT_FALSE(migrated);
      EXPECT_EQ(migrated.error().text(), refusal);
      EXPECT_EQ(testing::user_version(raw), later);
      EXPECT_EQ(rows_of(raw, "SELECT x FROM future"), Rows{"42"});
    }
  }
}

TEST(Migrations, ANegativeVersionCountsAsZero) {
  TempDir dir;
  {
    const std::string path = dir.file("empty.sqlite3");
    Connection raw = testing::open_raw(path);
    ASSERT_TRUE(raw.execute_batch("PRAGMA user_version = -3;"));
    auto db = open_database_file(path);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(testing::user_version(*db), kSchemaVersion);
  }
  {
    // With the tables already there, step 1 fails and is rolled back whole.
    const std::string path = build_file(dir, "full.sqlite3", 4);
    Connection raw = testing::open_raw(path);
    ASSERT_TRUE(raw.execute_batch("PRAGMA user_version = -3;"));
    const Rows schema = schema_of(raw);
    auto db = open_database_file(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().text(), "sqlite error: table profiles already exists");
    EXPECT_EQ(testing::user_version(raw), -3);
    EXPECT_EQ(schema_of(raw), schema);
  }
}

TEST(Migrations, AColumnAlreadyPresentOnlyGetsItsVersion) {
  TempDir dir;
  const std::string path = build_file(dir, "v1.sqlite3", 1);
  Connection raw = testing::open_raw(path);
  ASSERT_TRUE(raw.execute_batch("ALTER TABLE documents ADD COLUMN void_reason TEXT;"
                                "UPDATE documents SET void_reason = 'kept' WHERE id = 'd1';"));
  auto db = open_database_file(path);
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(testing::user_version(*db), kSchemaVersion);
  EXPECT_EQ(rows_of(*db, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('documents') "
                         "WHERE cid >= 26 ORDER BY cid)"),
            Rows{"void_reason,valid_until,signer_id,gross_minor,balance_minor,edited_at"});
  EXPECT_EQ(rows_of(*db, "SELECT quote(void_reason) FROM documents ORDER BY rowid"), (Rows{"'kept'", "NULL", "NULL"}));
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM signers"), 1);
}

struct FaultCase {
  int from;
  FaultPersist persist;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << "from version " << c.from << (c.persist == FaultPersist::Yes ? ", persistent" : ", once");
}

class MigrationFaults : public ::testing::TestWithParam<FaultCase> {};

// Failing any one call of a migration, or every call from it on, leaves a
// sound file whose version and schema agree: the failing step leaves
// nothing behind, the steps before it stay, and every row survives.
TEST_P(MigrationFaults, EachStepIsAtomic) {
  const FaultCase c = GetParam();
  std::map<int, Rows> reference;
  for (int v = 0; v <= kSchemaVersion; ++v) reference[v] = reference_schema(v);

  TempDir dir;
  const std::string original = build_file(dir, "original.sqlite3", c.from);
  const std::string work = dir.file("work.sqlite3");
  Snapshot before;
  {
    Connection db = testing::open_raw(original);
    before = snapshot(db);
  }
  int failures = 0;
  for (std::uint64_t n = 1;; ++n) {
    ASSERT_LT(n, 5000u) << "the migration never got through";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(work + suffix);
    std::filesystem::copy_file(original, work);

    arm_db_fault({.nth = n, .code = SQLITE_IOERR, .sites = kDbAllFaultSites, .persist = c.persist});
    auto opened = open_database_file(work);
    disarm_db_fault();
    const bool fired = db_fault_fired();
    const bool ok = static_cast<bool>(opened);
    if (!ok) {
      ++failures;
      EXPECT_EQ(opened.error().kind(), DbError::Kind::Sqlite) << "call " << n;
    }
    opened = unexpected(DbError::not_found());  // closes the connection

    Connection raw = testing::open_raw(work);
    const std::int64_t version = testing::user_version(raw);
    ASSERT_EQ(testing::integrity(raw), "ok") << "call " << n;
    if (ok) {
      EXPECT_EQ(version, kSchemaVersion) << "call " << n;
    } else {
      EXPECT_GE(version, c.from) << "call " << n;
      // Only a sync that fails for good can leave the last step done yet
      // reported as failed: its commit record reached the file before the
      // sync failed, and the next open recovers it. Either way the step
      // is whole.
      if (c.persist == FaultPersist::No) {
        EXPECT_LT(version, kSchemaVersion) << "call " << n;
      }
    }
    EXPECT_EQ(migrated_schema_of(raw), reference[static_cast<int>(version)]) << "call " << n;
    EXPECT_EQ(rows_again(raw, before), before.rows) << "call " << n;
    if (ok && !fired) break;
  }
  EXPECT_GT(failures, 10);
}

INSTANTIATE_TEST_SUITE_P(FromEachVersion, MigrationFaults,
                         ::testing::Values(FaultCase{0, FaultPersist::No}, FaultCase{1, FaultPersist::No},
                                           FaultCase{2, FaultPersist::No}, FaultCase{3, FaultPersist::No},
                                           FaultCase{4, FaultPersist::No}, FaultCase{6, FaultPersist::No},
                                           FaultCase{7, FaultPersist::No}, FaultCase{8, FaultPersist::No},
                                           FaultCase{1, FaultPersist::Yes}, FaultCase{6, FaultPersist::Yes}),
                         [](const auto& info) {
                           return "from" + std::to_string(info.param.from) +
                                  (info.param.persist == FaultPersist::Yes ? "Persistent" : "Once");
                         });

}  // namespace
}  // namespace quorvane
