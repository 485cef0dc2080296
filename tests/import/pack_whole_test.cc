// A book exported and restored into a fresh data folder comes back whole:
// every table holds what the exporting one held, row for row, but for the
// columns that say when and where a row was written here.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/list_sql.h"
#include "model/builtin_layouts.h"
#include "money/line.h"
#include "image/images.h"
#include "import/apply.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "locale/date.h"
#include "support/db_readers.h"
#include "support/table_compare.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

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
  // And documents paid in many parts, so that payments.json spans several
  // of the pieces an import reads it in.
  ASSERT_TRUE(source.execute_batch(
      "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 8) "
      "INSERT INTO payments (id, document_id, paid_on, amount_minor, method, reference, created_at) "
      "SELECT 'part-' || j || '-' || d.id, d.id, '2024-04-0' || j, 100 + j, p.method, 'part ' || j, p.created_at "
      "FROM payments p, documents d, k WHERE p.id = 'pay1' AND d.id LIKE 'x%' AND substr(d.id, -1) = '5'"));
  // What the program itself stores where the seed takes a short cut: each
  // stored PDF's digest, an issued document's number as its number text
  // gives it, the counter past the numbers it gave, and images as they are
  // normalised when they are stored.
  ASSERT_TRUE(source.execute_batch("UPDATE documents SET number = 7 WHERE id = 'd1'; "
                                   "UPDATE documents SET number = 8 WHERE id = 'd2'; "
                                   "UPDATE doc_types SET next_number = 9 WHERE id = 'tinv'"));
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
    // As export_pack records it; the restore records the pack's day too.
    ASSERT_TRUE(source.execute("INSERT INTO settings VALUES ('last_export_at', ?1)",
                               today_iso_at(static_cast<std::time_t>(now_unix_secs(source)))));
  }

  const fs::path fresh = dir.path() / "fresh";
  fs::create_directories(fresh);
  Connection target = open_database_file((fresh / "quorvane.sqlite3").string()).value();
  auto summary = apply_import(target, platform::real_files(), fresh / "docs", pack, {});
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->documents_inserted, 2'003u);

  EXPECT_EQ(summary->payments_inserted, 1u + 400u + 8u * 200u);

  // The seed wrote its rows with plain SQL, which leaves the list's sort
  // keys for the program to make, as it does before any list read.
  ASSERT_TRUE(fill_list_rows(source));
  const std::optional<std::string> difference = testing::first_table_difference(source, target);
  EXPECT_FALSE(difference) << *difference;

  // The comparison sees one changed value, and one row too few.
  ASSERT_TRUE(target.execute_batch("UPDATE payments SET amount_minor = amount_minor + 1 WHERE id = 'part-3-x01995'"));
  const std::optional<std::string> changed = testing::first_table_difference(source, target);
  ASSERT_TRUE(changed);
  // (The document's cached balance, a table before payments, shows it first.)
  EXPECT_NE(changed->find("x01995"), std::string::npos) << *changed;
  ASSERT_TRUE(target.execute_batch("DELETE FROM document_search WHERE rowid = (SELECT max(rowid) FROM document_search)"));
  ASSERT_TRUE(source.execute_batch("UPDATE payments SET amount_minor = amount_minor + 1 WHERE id = 'part-3-x01995'"));
  const std::optional<std::string> fewer = testing::first_table_difference(source, target);
  ASSERT_TRUE(fewer);
  EXPECT_TRUE(fewer->starts_with("document_search: ")) << *fewer;
}

// A whole book of near-identical recurring invoices, unzipped and zipped
// again at the highest level by Info-ZIP and by Python, deflates its
// documents.json some 130 times, near the 200 times a member held whole may
// inflate: read a record at a time, held to no ratio, it restores the same
// as the pack written here.
TEST(PackWhole, ABookZippedAgainAtTheHighestLevelRestoresTheSame) {
  testing::TempDir dir;
  const fs::path pack = dir.path() / "book.cvpack";
  Connection source = open_database_file((dir.path() / "source.sqlite3").string()).value();
  testing::seed_pack_rows(source);
  // A month's invoice to one customer, made by the type's schedule for
  // years: the same lines, layout and party, its own id, number and date.
  Document invoice = select_document_by_id(source, "d1").value();
  invoice.layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  invoice.lines.clear();
  for (int l = 0; l < 20; ++l) {
    Line line;
    line.id = "l" + std::to_string(l);
    line.description = "Monthly service, part " + std::to_string(l);
    line.qty = 1000;
    line.unit_price = 125'000;
    line.tax_rate = 20'000;
    invoice.lines.push_back(line);
  }
  const Totals totals = compute_totals(invoice.lines, PricesIncludeTax::No).value();
  {
    auto tx = Transaction::begin(source).value();
    for (int i = 0; i < 600; ++i) {
      invoice.id = "r" + std::to_string(10'000 + i);
      invoice.number_text = "INV-R" + std::to_string(i + 1);
      invoice.issue_date = std::to_string(2010 + i / 12) + "-" + (i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-01";
      ASSERT_TRUE(insert_document_row(source, invoice, "c1", 1'000 + i));
      ASSERT_TRUE(source.execute("UPDATE documents SET recurring_source_id = 'tinv' WHERE id = ?1", invoice.id));
      ASSERT_TRUE(update_document_totals_json(source, invoice.id, totals));
      const std::string text = "%PDF-1.7\n% " + *invoice.number_text + "\n%%EOF\n";
      const std::vector<std::uint8_t> pdf(text.begin(), text.end());
      ASSERT_TRUE(update_document_pdf_row(source, invoice.id, pdf, sha256_hex(pdf), "/old/" + invoice.id + ".pdf"));
    }
    ASSERT_TRUE(tx.commit());
  }
  {
    auto built = build_pack_zip(source, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(write_atomic(platform::real_files(), source, pack, built->pack));
  }
  const fs::path unpacked = dir.path() / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_EQ(testing::tool_output("cd '" + unpacked.string() + "' && unzip -q '" + pack.string() + "' && echo ok"), "ok\n");
  const fs::path by_zip = dir.path() / "zip9.cvpack";
  const fs::path by_python = dir.path() / "python9.cvpack";
  ASSERT_EQ(testing::tool_output("cd '" + unpacked.string() + "' && zip -q -9 -r '" + by_zip.string() + "' . && echo ok"),
            "ok\n");
  ASSERT_EQ(testing::tool_output("cd '" + unpacked.string() + "' && python3 -c \"import os, sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
                              "    [z.write(os.path.join(r, f), os.path.relpath(os.path.join(r, f))) "
                              "for r, _, fs in os.walk('.') for f in fs]\" '" +
                              by_python.string() + "' && echo ok"),
            "ok\n");
  Connection direct = open_memory_database().value();
  ASSERT_TRUE(apply_import(direct, platform::real_files(), dir.path() / "direct", pack, {}));
  for (const fs::path& repacked : {by_zip, by_python}) {
    const std::string ratio = testing::tool_output(
        "python3 -c \"import sys, zipfile; i = zipfile.ZipFile(sys.argv[1]).getinfo('documents.json'); "
        "print(i.compress_type, i.file_size // i.compress_size > 100)\" '" + repacked.string() + "'");
    EXPECT_EQ(ratio, "8 True\n") << repacked << " deflates documents.json less than a book's";
    Connection target = open_memory_database().value();
    auto summary = apply_import(target, platform::real_files(), dir.path() / repacked.stem(), repacked, {});
    ASSERT_TRUE(summary) << repacked << ": " << summary.error().text();
    const std::optional<std::string> difference = testing::first_table_difference(direct, target);
    EXPECT_FALSE(difference) << repacked << ": " << *difference;
  }
}

}  // namespace
}  // namespace quorvane
