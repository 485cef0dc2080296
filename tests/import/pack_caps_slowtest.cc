// Packs of a whole book: the entry cap at its edge, and a profile of 70,000
// documents with their PDFs, more than a zip archive holds without ZIP64
// records, exported, listed by Python's zipfile and restored. Slow: a
// quarter of a million entries are written and read.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/apply.h"
#include "import/pack_export.h"
#include "import/pack_format.h"
#include "import/pack_read_fixture.h"
#include "import/pack_reader.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "support/db_readers.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::CraftEntry;
using testing::manifest_json;

using PackBook = testing::PackReadTest;

TEST_F(PackBook, EntryCapAtItsEdge) {
  std::vector<CraftEntry> entries{{.name = "manifest.json", .bytes = manifest_json()}};
  for (std::uint64_t i = 1; i < pack::kLimits.entries; ++i) {
    entries.push_back({.name = "e/" + std::to_string(i), .method = ZIP_CM_STORE});
  }
  EXPECT_EQ(read(entries), "ok");
  entries.push_back({.name = "e/last", .method = ZIP_CM_STORE});
  EXPECT_EQ(read(entries), "refused: 262145 entries is over the 262144-entry cap");
}

// What a profile's documents are, row for row, less the columns an import
// sets afresh (times, the PDF's path in this documents folder).
std::vector<std::string> document_rows(Connection& db) {
  return testing::rows_of(db,
                          "SELECT id, profile_id, type_id, status, number_text, lines_json, totals_json, "
                          "hex((SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id)) FROM documents ORDER BY id");
}

TEST_F(PackBook, SeventyThousandDocumentsTravelWithZip64Records) {
  constexpr int kCopies = 70'000;
  const fs::path source_file = dir_.path() / "source.sqlite3";
  const fs::path target_file = dir_.path() / "target.sqlite3";
  const fs::path pack = dir_.path() / "book.cvpack";
  {
    Connection db = open_database_file(source_file.string()).value();
    testing::seed_pack_rows(db);
    // Copies of the issued "d1", each with a PDF of its own.
    ASSERT_TRUE(db.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO documents (id, profile_id, type_id, status, number_text, party_json, issuer_json, currency, "
        "issue_date, lines_json, layout_snapshot_json, totals_json, pdf_sha256, pdf_path, created_at, "
        "updated_at) "
        "SELECT printf('x%06d', i), profile_id, type_id, status, 'INV-C' || i, party_json, issuer_json, currency, "
        "issue_date, lines_json, layout_snapshot_json, totals_json, "
        "pdf_sha256, pdf_path, created_at + i, updated_at FROM documents, n WHERE id = 'd1'",
        kCopies));
    ASSERT_TRUE(db.execute(
        "INSERT INTO document_pdfs (document_id, pdf_blob) SELECT id, CAST('%PDF-1.7 copy ' || "
        "CAST(substr(id, 2) AS INTEGER) || char(10) || '%%EOF' AS BLOB) FROM documents WHERE id GLOB 'x[0-9]*'"));
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(*built->counts.documents, kCopies + 3u);
    EXPECT_EQ(*built->counts.pdfs, kCopies + 2u);
    auto written = write_atomic(platform::real_files(), db, pack, built->pack);
    ASSERT_TRUE(written) << written.error().text();
  }

  // Python's zipfile reads the ZIP64 end records; it lists every member,
  // each a regular file its owner alone may read.
  const std::string listed = testing::tool_output(
      "python3 -c \"import sys, zipfile, stat\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "infos = z.infolist()\n"
      "modes = {oct(i.external_attr >> 16) for i in infos}\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "print(len(infos), sorted(modes), data.rfind(b'PK\\x06\\x06') > 0, z.testzip())\" " +
      pack.string());
  // 20 members besides the PDFs: the manifest, the lists, two images, the
  // check codes, the records' times, the deletions.
  EXPECT_EQ(listed, std::to_string(kCopies + 2 + 20) + " ['0o100600'] True None\n");
  // Info-ZIP's unzip tests every member against its CRC-32 too.
  EXPECT_EQ(testing::tool_output("unzip -tqq '" + pack.string() + "' && echo sound"), "sound\n");

  Connection source = open_database_file(source_file.string()).value();
  Connection target = open_database_file(target_file.string()).value();
  auto summary = apply_import(target, platform::real_files(), dir_.path() / "docs", pack, {});
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->documents_inserted, kCopies + 3u);
  EXPECT_EQ(summary->pdfs_written, kCopies + 2u);
  EXPECT_EQ(document_rows(target), document_rows(source));
}

}  // namespace
}  // namespace quorvane
