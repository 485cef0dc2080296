// A book exported and restored into a fresh data folder comes back whole:
// every table holds what the exporting one held, row for row, but for the
// columns that say when and where a row was written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/database.h"
#include "image/images.h"
#include "import/apply.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The columns an import sets afresh: the times of this database's writes
// and the PDF's path in this documents folder.
bool written_here(const std::string& column) {
  return column == "created_at" || column == "updated_at" || column == "pdf_path";
}

// Every table of `db` as "{table}: {row}" lines, each table's rows in the
// order of all its columns, less the columns written here. A full-text
// index is compared by what it answers, not by its shadow tables, whose
// pages depend on the order the rows were written in.
std::vector<std::string> every_table(Connection& db) {
  std::vector<std::string> out;
  for (const std::string& table : testing::rows_of(
           db, "SELECT t.name FROM sqlite_schema t WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite_%' "
               "AND NOT EXISTS (SELECT 1 FROM sqlite_schema v WHERE v.type = 'table' "
               "AND v.sql LIKE 'CREATE VIRTUAL TABLE%' AND t.name LIKE v.name || '\\_%' ESCAPE '\\') "
               "ORDER BY t.name")) {
    std::string columns;
    for (const std::string& column :
         testing::rows_of(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
      if (written_here(column)) continue;
      if (!columns.empty()) columns += ", ";
      columns += "\"" + column + "\"";
    }
    if (columns.empty()) continue;
    for (const std::string& row :
         testing::rows_of(db, "SELECT " + columns + " FROM \"" + table + "\" ORDER BY " + columns)) {
      out.push_back(table + ": " + row);
    }
  }
  return out;
}

TEST(PackWhole, ABookRestoredIntoAFreshDataFolderHoldsEveryTableAsExported) {
  testing::TempDir dir;
  const fs::path pack = dir.path() / "book.cvpack";
  Connection source = open_database_file((dir.path() / "source.sqlite3").string()).value();
  testing::seed_pack_rows(source);
  // A book of some size: copies of the issued "d1", each with a PDF and
  // totals of its own, some paid.
  ASSERT_TRUE(source.execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
      "INSERT INTO documents (id, profile_id, type_id, status, number_text, party_json, issuer_json, currency, "
      "issue_date, lines_json, layout_snapshot_json, totals_json, pdf_sha256, pdf_path, created_at, "
      "updated_at) "
      "SELECT printf('x%05d', i), profile_id, type_id, status, 'INV-C' || i, party_json, issuer_json, currency, "
      "issue_date, lines_json, layout_snapshot_json, totals_json, pdf_sha256, pdf_path, created_at + i, "
      "updated_at FROM documents, n WHERE id = 'd1'",
      2'000));
  ASSERT_TRUE(source.execute_batch(
      "INSERT INTO document_pdfs (document_id, pdf_blob) "
      "SELECT id, CAST('%PDF-1.7 copy ' || substr(id, 2) || char(10) || '%%EOF' AS BLOB) "
      "FROM documents WHERE id LIKE 'x%'"));
  ASSERT_TRUE(source.execute_batch(
      "INSERT INTO payments (id, document_id, paid_on, amount_minor, method, reference, created_at) "
      "SELECT 'pay-' || d.id, d.id, p.paid_on, p.amount_minor, p.method, p.reference, p.created_at "
      "FROM payments p, documents d WHERE p.id = 'pay1' AND d.id LIKE 'x%' AND substr(d.id, -1) IN ('3', '7')"));
  // What the program itself stores where the seed takes a short cut: each
  // stored PDF's digest, an issued document's number as its number text
  // gives it, and images as they are normalised when they are stored.
  ASSERT_TRUE(source.execute_batch("UPDATE documents SET number = 7 WHERE id = 'd1'; "
                                   "UPDATE documents SET number = 8 WHERE id = 'd2'"));
  for (const auto& [table, key, column, digest] : {std::tuple("document_pdfs", "document_id", "pdf_blob", true),
                                                   std::tuple("assets", "id", "bytes", false)}) {
    Statement rows = source.prepare(std::string("SELECT ") + key + ", " + column + " FROM " + table +
                                    " WHERE " + column + " IS NOT NULL").value();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> found;
    while (rows.step().value()) found.emplace_back(rows.read_text(0).value(), rows.read_blob(1).value());
    for (const auto& [id, bytes] : found) {
      if (digest) {
        ASSERT_TRUE(source.execute("UPDATE documents SET pdf_sha256 = ?2 WHERE id = ?1", id, sha256_hex(bytes)));
      } else {
        auto image = normalise_pack_image(bytes, WhiteTransparent::No);
        ASSERT_TRUE(image);
        ASSERT_TRUE(source.execute("UPDATE assets SET bytes = ?2 WHERE id = ?1", id, SqlBlob{image->bytes}));
      }
    }
  }
  std::vector<std::string> ids;
  for (const std::string& id : testing::rows_of(source, "SELECT id FROM profiles ORDER BY id")) ids.push_back(id);
  {
    auto built = build_pack_zip(source, ids);
    ASSERT_TRUE(built) << built.error().text();
    auto written = write_atomic(platform::real_files(), source, pack, built->pack);
    ASSERT_TRUE(written) << written.error().text();
  }

  const fs::path fresh = dir.path() / "fresh";
  fs::create_directories(fresh);
  Connection target = open_database_file((fresh / "quorvane.sqlite3").string()).value();
  auto summary = apply_import(target, platform::real_files(), fresh / "docs", pack, {});
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->documents_inserted, 2'003u);

  std::vector<std::string> restored = every_table(target);
  std::vector<std::string> exported = every_table(source);
  std::sort(restored.begin(), restored.end());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(restored.size(), exported.size());
  std::vector<std::string> missing, extra;
  std::set_difference(exported.begin(), exported.end(), restored.begin(), restored.end(), std::back_inserter(missing));
  std::set_difference(restored.begin(), restored.end(), exported.begin(), exported.end(), std::back_inserter(extra));
  // A failure shows the first few rows, each cut to its start and end.
  for (std::vector<std::string>* rows : {&missing, &extra}) {
    if (rows->size() > 6) rows->resize(6);
    for (std::string& r : *rows) {
      if (r.size() > 260) r = r.substr(0, 60) + "..." + r.substr(r.size() - 200);
    }
  }
  EXPECT_EQ(missing, std::vector<std::string>()) << "rows the restore lacks";
  EXPECT_EQ(extra, std::vector<std::string>()) << "rows the restore has besides";
}

}  // namespace
}  // namespace quorvane
