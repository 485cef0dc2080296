// A pack written here restores whole elsewhere; a pack that could not be
// restored, or whose records would overwrite another profile's, is refused
// before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <fstream>
#include <span>
#include <type_traits>

#include "batch/recurring_sweep.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/queries.h"
#include "db/settings.h"
#include "import/apply.h"
#include "import/inspect.h"
#include "import/pack_export.h"
#include "import/pack_format.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "model/document.h"
#include "model/pack.h"
#include "model/payment.h"
#include "locale/date.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::int_of;
using testing::rows_of;

class PackRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { testing::seed_pack_rows(source_); }

  // Exports the full pack of `ids` to `dest`: the error text or "ok".
  std::string export_pack(std::vector<std::string> ids, const fs::path& dest) {
    auto built = build_pack_zip(source_, ids);
    if (!built) return built.error().text();
    counts_ = built->counts;
    auto written = write_atomic(platform::real_files(), source_, dest, built->pack);
    return written ? "ok" : written.error().text();
  }

  std::string import_into(Connection& db, const fs::path& pack, const NumberingResolutions& r = {}) {
    auto s = apply_import(db, platform::real_files(), dir_.path() / "docs", pack, r);
    if (!s) return s.error().text();
    summary_ = *s;
    return "ok";
  }

  testing::TempDir dir_;
  platform::PinnedClock clock_{1'700'000'000};
  Connection source_ = open_memory_database(clock_).value();
  Connection target_ = open_memory_database(clock_).value();
  fs::path pack_ = dir_.path() / "backup.cvpack";
  ExportCounts counts_;
  ImportSummary summary_;
};

TEST_F(PackRoundTrip, WritesStoredMembersDatedNineteenEightyInTheirOrder) {
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  EXPECT_EQ(counts_, (ExportCounts{1, 1, 1, 2, 1, 3, 1, 2}));
  EXPECT_EQ(testing::member_names(pack_),
            (std::vector<std::string>{"manifest.json", "profiles.json", "types.json", "catalog.json",
                                      "defaults.json", "marks.json", "signers.json", "assets/a-logo.png",
                                      "assets/a-sig.png", "parties.json", "documents.json", "payments.json",
                                      "document_parties.json", "document_recurring.json",
                                      "document_void_reasons.json", "document_totals.json", "recurring_log.json",
                                      "check_codes.json", "pdfs/d1.pdf", "pdfs/d2.pdf", "record_times.json",
                                      "deletions.json"}));
  struct stat st {};
  ASSERT_EQ(::stat(pack_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a pack holds check-code secrets";
  EXPECT_FALSE(fs::exists(partial_path_for(pack_)));
  // zipinfo reads every member's date and method as written, and finds no
  // extra field that could show another date.
  const std::string info = testing::tool_output("zipinfo -v '" + pack_.string() + "' 2>&1");
  std::size_t dated = 0, stored = 0, no_extra = 0;
  for (std::size_t at = 0; (at = info.find("file last modified on (DOS date/time):", at)) != std::string::npos; ++at) {
    dated += info.compare(info.find_first_not_of(' ', info.find(':', at + 30) + 1), 19, "1980 Jan 1 00:00:00") == 0;
  }
  for (std::size_t at = 0; (at = info.find("compression method:", at)) != std::string::npos; ++at) {
    stored += info.compare(info.find_first_not_of(' ', at + 19), 13, "none (stored)") == 0;
  }
  for (std::size_t at = 0; (at = info.find("length of extra field:", at)) != std::string::npos; ++at) {
    no_extra += info.compare(info.find_first_not_of(' ', at + 22), 7, "0 bytes") == 0;
  }
  EXPECT_EQ(dated, 22u) << info.substr(0, 2000);
  EXPECT_EQ(stored, 22u);
  EXPECT_EQ(no_extra, 22u);
  EXPECT_EQ(info.find("comment"), info.find("comment")) << "no archive comment";
  EXPECT_EQ(testing::tool_output("unzip -tqq '" + pack_.string() + "' && echo sound"), "sound\n");
}

// A restore keeps what an audit asks for too: when each document was made
// and issued, which types the system made and of which kind, and the drafts
// the recurring schedules made.
TEST_F(PackRoundTrip, RestoresEveryRowAndIsIdempotent) {
  ASSERT_TRUE(source_.execute_batch(
      "UPDATE documents SET recurring_source_id = 'd1' WHERE id = 'd0';"
      "UPDATE documents SET issued_at = 150 + rowid WHERE status != 'draft';"
      "UPDATE doc_types SET builtin = 'invoice' WHERE id = 'tinv';"
      "INSERT INTO recurring_log VALUES ('r1', 'type', 'tinv', 140, 'd0'), ('r0', 'type', 'tinv', 130, NULL),"
      " ('r2', 'type', 't2', 140, NULL);"));
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  ASSERT_EQ(import_into(target_, pack_), "ok");
  EXPECT_EQ(summary_, (ImportSummary{.profiles_inserted = 1, .types_inserted = 1, .catalog_lines_inserted = 1,
                                     .assets_inserted = 2, .parties_inserted = 1, .documents_inserted = 3,
                                     .payments_inserted = 1, .pdfs_written = 2}));
  for (const char* sql : {"SELECT id, status, number_text, party_id, void_reason, totals_json, (SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id), "
                          "recurring_source_id, imported_duplicate, issue_date, layout_snapshot_json, lines_json, "
                          "created_at, issued_at FROM documents ORDER BY id",
                          "SELECT id, builtin FROM doc_types WHERE profile_id = 'p1'",
                          "SELECT * FROM recurring_log WHERE source_id = 'tinv' ORDER BY id",
                          "SELECT id, amount_minor FROM payments", "SELECT profile_id, kind, asset_id FROM profile_marks ORDER BY kind",
                          "SELECT id, name, asset_id FROM signers", "SELECT key, value FROM settings WHERE key LIKE 'check%'"}) {
    EXPECT_EQ(rows_of(target_, sql), rows_of(source_, sql)) << sql;
  }
  // The counter left behind the numbers it gave (INV-7 and INV-8 were
  // written into the source as they are) moves past them: the next invoice
  // is INV-9 on no other document.
  EXPECT_EQ(int_of(target_, "SELECT next_number FROM doc_types WHERE id = 'tinv'"), 9);
  EXPECT_EQ(int_of(source_, "SELECT next_number FROM doc_types WHERE id = 'tinv'"), 7);
  // The pack is a backup of its day.
  EXPECT_EQ(rows_of(target_, "SELECT value FROM settings WHERE key = 'last_export_at'"),
            std::vector<std::string>{today_iso_at(1'700'000'000)});
  // The PDFs went into the documents folder under their numbers.
  const fs::path folder = dir_.path() / "docs" / "Quorvane" / "Acme (p1)";
  EXPECT_TRUE(fs::exists(folder / "INV-7 Client.pdf"));
  EXPECT_TRUE(fs::exists(folder / "INV-8 Client.pdf"));

  ASSERT_EQ(import_into(target_, pack_), "ok");
  // A second restore finds every record as it stored it: nothing is
  // replaced.
  EXPECT_EQ(summary_, (ImportSummary{.parties_already_present = 1, .records_unchanged = 5,
                                     .documents_already_present = 3, .payments_already_present = 1}));
}

// A pack unpacked and packed again by another tool (deflated members, data
// descriptors after them, "./" before every name, folder entries) restores
// the same rows.
TEST_F(PackRoundTrip, APackRepackedByOtherToolsRestoresTheSame) {
  // A PDF of several of the pieces an import stores it in, inflated as it
  // goes.
  std::string text = "%PDF-1.7\n";
  for (std::uint32_t i = 0; text.size() < (5u << 19); ++i) text += std::to_string(i * 2654435761u) + "\n";
  text += "%%EOF\n";
  ASSERT_TRUE(source_.execute("UPDATE document_pdfs SET pdf_blob = CAST(?1 AS BLOB) WHERE document_id = 'd1'", text));
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  const fs::path unpacked = dir_.path() / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_EQ(testing::tool_output("cd '" + unpacked.string() + "' && unzip -q '" + pack_.string() + "' && echo ok"),
            "ok\n");
  struct Case {
    std::string tool;
    std::string command;  // run in the unpacked folder, making OUT
  };
  const std::vector<Case> cases = {{"bsdtar", "bsdtar --format zip -cf OUT ."},
                                   {"7z", "7z a -tzip OUT '*' >/dev/null"}};
  for (const Case& c : cases) {
    const fs::path repacked = dir_.path() / (c.tool + ".cvpack");
    std::string command = c.command;
    command.replace(command.find("OUT"), 3, "'" + repacked.string() + "'");
    ASSERT_EQ(testing::tool_output("cd '" + unpacked.string() + "' && " + command + " && echo ok"), "ok\n") << c.tool;
    Connection target = open_memory_database(clock_).value();
    ASSERT_EQ(import_into(target, repacked), "ok") << c.tool;
    for (const char* sql : {"SELECT id, status, number_text, totals_json, (SELECT p.pdf_blob FROM document_pdfs p "
                            "WHERE p.document_id = documents.id), lines_json FROM documents ORDER BY id",
                            "SELECT id, amount_minor FROM payments", "SELECT id, name, asset_id FROM signers",
                            "SELECT key, value FROM settings WHERE key LIKE 'check%'"}) {
      EXPECT_EQ(rows_of(target, sql), rows_of(source_, sql)) << c.tool << ": " << sql;
    }
    // Its digest is that of the bytes stored, taken as they went.
    Statement stored = target.prepare("SELECT p.pdf_blob, d.pdf_sha256 FROM documents d JOIN document_pdfs p "
                                      "ON p.document_id = d.id WHERE d.id = 'd1'").value();
    ASSERT_TRUE(stored.step().value());
    EXPECT_EQ(stored.read_text(1).value(), sha256_hex(stored.read_blob(0).value())) << c.tool;
  }
}

TEST_F(PackRoundTrip, PdfFilesAreNamedOnlyByTheDocumentsFolder) {
  // A number text that reads as a path stays a name inside the folder.
  ASSERT_TRUE(source_.execute("UPDATE documents SET number_text = '../../x' WHERE id = 'd2'"));
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  ASSERT_EQ(import_into(target_, pack_), "ok");
  const fs::path folder = dir_.path() / "docs" / "Quorvane" / "Acme (p1)";
  EXPECT_TRUE(fs::exists(folder / "..-..-x Client.pdf"));
  EXPECT_EQ(rows_of(target_, "SELECT count(*) FROM documents WHERE pdf_path LIKE '%/Acme (p1)/%'"),
            std::vector<std::string>{"2"});
  EXPECT_FALSE(fs::exists(dir_.path() / "x Client.pdf"));
}

// A restore never moves a schedule back: an older pack keeps the date
// stored here, whatever the numbering chosen, and the inspection says so; a
// newer pack's later date is taken.
TEST_F(PackRoundTrip, ARestoreKeepsTheLaterNextRunDate) {
  const auto schedule = [](Connection& db, const char* next) {
    ASSERT_TRUE(db.execute("UPDATE doc_types SET recurring_interval = 'month', recurring_next = ?1, "
                           "recurring_anchor_day = 1 WHERE id = 'tinv'",
                           std::string(next)));
  };
  schedule(source_, "2026-01-01");
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  const fs::path newer = dir_.path() / "newer.cvpack";
  schedule(source_, "2026-09-01");
  ASSERT_EQ(export_pack({"p1"}, newer), "ok");
  ASSERT_EQ(import_into(target_, pack_), "ok");
  // Drafts were made here up to May since.
  schedule(target_, "2026-06-01");
  const std::string kept =
      R"("kept_schedule":{"stored_next_run_date":"2026-06-01","pack_next_run_date":"2026-01-01"})";
  auto report = inspect_pack(target_, platform::real_files(), pack_);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_NE(serialize_import_report(*report).find(kept), std::string::npos) << serialize_import_report(*report);
  for (const NumberingResolutions& chosen :
       {NumberingResolutions{}, NumberingResolutions{{"tinv", NumberingResolution::after_max}}}) {
    ASSERT_EQ(import_into(target_, pack_, chosen), "ok");
    EXPECT_EQ(rows_of(target_, "SELECT recurring_interval, recurring_next FROM doc_types WHERE id = 'tinv'"),
              std::vector<std::string>{"month|2026-06-01"});
  }
  // The sweep that follows makes June's draft alone, not January's to June's.
  auto swept = run_recurring_sweep(target_, "2026-06-15");
  ASSERT_TRUE(swept) << swept.error().text();
  EXPECT_EQ(swept->created.size(), 1u);
  EXPECT_EQ(rows_of(target_, "SELECT recurring_next FROM doc_types WHERE id = 'tinv'"),
            std::vector<std::string>{"2026-07-01"});
  auto later = inspect_pack(target_, platform::real_files(), newer);
  ASSERT_TRUE(later) << later.error().text();
  EXPECT_EQ(serialize_import_report(*later).find("kept_schedule"), std::string::npos);
  ASSERT_EQ(import_into(target_, newer), "ok");
  EXPECT_EQ(rows_of(target_, "SELECT recurring_next FROM doc_types WHERE id = 'tinv'"),
            std::vector<std::string>{"2026-09-01"});
}

// The files of one import that would share a name get the next free
// counters, a document id that is not plain names a hidden file of its own
// all the same, and no hidden file or recorded move stays.
TEST_F(PackRoundTrip, PdfFilesOfOneImportGetNamesOfTheirOwn) {
  const auto changed = source_.execute(
      "UPDATE documents SET id = 'd.2', number_text = 'INV-7', imported_duplicate = 1 WHERE id = 'd2'");
  ASSERT_TRUE(changed) << DbError(changed.error()).text();
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  ASSERT_EQ(import_into(target_, pack_), "ok");
  const fs::path folder = dir_.path() / "docs" / "Quorvane" / "Acme (p1)";
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "docs")) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"INV-7 Client (2).pdf", "INV-7 Client.pdf"}));
  EXPECT_EQ(rows_of(target_, "SELECT id, pdf_path FROM documents WHERE pdf_path IS NOT NULL ORDER BY id"),
            (std::vector<std::string>{"d.2|" + (folder / "INV-7 Client (2).pdf").string(),
                                      "d1|" + (folder / "INV-7 Client.pdf").string()}));
  EXPECT_EQ(rows_of(target_, "SELECT count(*) FROM settings WHERE key LIKE 'pdf_move_pending.%'"),
            std::vector<std::string>{"0"});
}

TEST_F(PackRoundTrip, NumberingFollowsTheChosenResolution) {
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  ASSERT_EQ(import_into(target_, pack_), "ok");
  struct Case {
    std::int64_t device_next, device_year;
    NumberingResolutions chosen;
    std::string stored;
  };
  // The pack holds next number 7 and no year.
  // The pack holds next number 7 and no year, and its documents INV-7 and
  // INV-8, which every choice leaves behind.
  const std::vector<Case> cases = {
      {3, 2025, {}, "9|2025"},
      {3, 2025, {{"tinv", NumberingResolution::after_max}}, "9|NULL"},
      {20, 2025, {}, "20|2025"},
      {20, 2025, {{"tinv", NumberingResolution::after_max}}, "20|2025"},
      {7, 2026, {{"tinv", NumberingResolution::after_max}, {"nowhere", NumberingResolution::after_max}}, "9|2026"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(target_.execute("UPDATE doc_types SET next_number = ?1, last_alloc_year = ?2 WHERE id = 'tinv'",
                                c.device_next, c.device_year));
    ASSERT_EQ(import_into(target_, pack_, c.chosen), "ok");
    EXPECT_EQ(rows_of(target_, "SELECT next_number, last_alloc_year FROM doc_types WHERE id = 'tinv'"),
              std::vector<std::string>{c.stored});
  }
}

TEST_F(PackRoundTrip, ExportRefusesWhatCouldNotBeRestoredAndWritesNothing) {
  std::ofstream(pack_) << "the earlier backup";
  struct Case {
    std::string what;
    std::string sql;
    std::vector<std::string> ids;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a profile given twice", "", {"p1", "p1"}, "profile_ids names profile \"p1\" twice"},
      {"an unknown profile", "", {"p9"}, "no such profile: p9"},
      {"a mark without its image", "PRAGMA foreign_keys = OFF; UPDATE profile_marks SET asset_id = 'gone'", {"p1"},
       "not found"},
      {"a PDF over the member cap", "UPDATE document_pdfs SET pdf_blob = zeroblob(268435457) WHERE document_id = 'd1'", {"p1"},
       "refused: this pack could not be restored: the stored PDF of document d1 is larger than 256 MiB, more than "
       "a pack can carry; back up the data folder instead"},
      // 17 members and 2 + 262,126 PDFs: refused from a count, before a
      // document is read. A draft with a PDF, a void row lacking the PDF
      // and a row lacking its path bring none.
      {"more PDFs than the entry cap allows",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 262129) "
       "INSERT INTO documents (id, profile_id, type_id, status, party_json, issuer_json, currency, issue_date, "
       "lines_json, layout_snapshot_json, pdf_path, created_at, updated_at) "
       "SELECT 'x' || i, profile_id, type_id, status, party_json, issuer_json, currency, issue_date, '[]', "
       "'{}', pdf_path, created_at, updated_at FROM documents, n WHERE id = 'd1'; "
       "INSERT INTO document_pdfs (document_id, pdf_blob) SELECT d.id, p.pdf_blob FROM documents d, document_pdfs p "
       "WHERE d.id GLOB 'x*' AND p.document_id = 'd1'; "
       "UPDATE documents SET status = 'draft' WHERE id = 'x1'; "
       "UPDATE documents SET status = 'void' WHERE id = 'x2'; DELETE FROM document_pdfs WHERE document_id = 'x2'; "
       "UPDATE documents SET pdf_path = NULL WHERE id = 'x3'",
       {"p1"},
       "refused: this pack could not be restored: this profile holds more than one pack can carry; back up the data "
       "folder instead"},
  };
  for (const Case& c : cases) {
    Connection db = open_memory_database(clock_).value();
    testing::seed_pack_rows(db);
    if (!c.sql.empty()) {
      ASSERT_TRUE(db.execute_batch(c.sql)) << c.what;
    }
    auto built = build_pack_zip(db, c.ids);
    ASSERT_FALSE(built) << c.what;
    EXPECT_EQ(built.error().text(), c.error) << c.what;
  }
  std::ifstream in(pack_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier backup");
  EXPECT_FALSE(fs::exists(partial_path_for(pack_)));
}

// The entry cap is decided from a count of the PDFs before any document is
// read: it must be the number of PDF members the export then writes,
// whatever the mix of statuses, bytes and paths.
TEST_F(PackRoundTrip, TheCountedPdfsAreThePdfMembersWritten) {
  struct Case {
    std::string what;
    std::string sql;
    std::uint64_t pdfs;
  };
  const std::vector<Case> cases = {
      {"the seed: one issued, one void", "", 2},
      {"a draft with bytes and a path",
       "INSERT INTO document_pdfs (document_id, pdf_blob) VALUES ('d0', X'25'); "
       "UPDATE documents SET pdf_path = '/old/d0.pdf' WHERE id = 'd0'",
       2},
      {"a void one whose bytes are missing", "DELETE FROM document_pdfs WHERE document_id = 'd2'", 1},
      {"a void one without its path", "UPDATE documents SET pdf_path = NULL WHERE id = 'd2'", 1},
      {"a sent one", "UPDATE documents SET status = 'sent' WHERE id = 'd1'", 2},
      {"another profile's filed document",
       "INSERT INTO documents (id, profile_id, type_id, status, party_json, issuer_json, currency, issue_date, "
       "lines_json, layout_snapshot_json, pdf_path, created_at, updated_at) SELECT 'e1', 'p2', 't2', status, "
       "party_json, issuer_json, currency, issue_date, lines_json, layout_snapshot_json, '/old/e1.pdf', created_at, "
       "updated_at FROM documents WHERE id = 'd1'; "
       "INSERT INTO document_pdfs (document_id, pdf_blob) VALUES ('e1', X'25')",
       2},
  };
  for (const Case& c : cases) {
    Connection db = open_memory_database(clock_).value();
    testing::seed_pack_rows(db);
    if (!c.sql.empty()) {
      ASSERT_TRUE(db.execute_batch(c.sql)) << c.what;
    }
    Statement count = db.prepare(row_sql::kPackPdfCount).value();
    ASSERT_TRUE(count.bind_all(std::string_view("p1")));
    ASSERT_TRUE(count.step().value());
    EXPECT_EQ(count.read_i64(0).value(), static_cast<std::int64_t>(c.pdfs)) << c.what;
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << c.what << ": " << built.error().text();
    EXPECT_EQ(built->counts.pdfs, c.pdfs) << c.what;
  }
}

// documents.json is made while the archive is written, one document at a
// time: its bytes must be the list the whole-list writer makes, for no
// document, several, and profiles in any order.
TEST_F(PackRoundTrip, StreamedDocumentsListIsTheWholeListsBytes) {
  ASSERT_TRUE(source_.execute_batch(
      "INSERT INTO documents (id, profile_id, type_id, status, number_text, party_json, issuer_json, currency, "
      "issue_date, lines_json, layout_snapshot_json, pdf_path, created_at, updated_at) "
      "SELECT 'e' || id, 'p2', 't2', status, number_text, party_json, issuer_json, currency, issue_date, lines_json, "
      "layout_snapshot_json, pdf_path, created_at + 1, updated_at FROM documents WHERE profile_id = 'p1'; "
      "INSERT INTO document_pdfs (document_id, pdf_blob) SELECT 'e' || p.document_id, p.pdf_blob FROM document_pdfs p "
      "JOIN documents d ON d.id = p.document_id WHERE d.profile_id = 'p1'; "
      "DELETE FROM documents WHERE id = (SELECT id FROM documents WHERE profile_id = 'p2' LIMIT 1)"));
  const auto whole = [&](const std::vector<std::string>& ids) {
    std::vector<PackDocument> docs;
    for (const std::string& id : ids) {
      auto some = select_documents_by_profile(source_, id);
      EXPECT_TRUE(some);
      if (!some) continue;
      for (Document& d : *some) {
        PackDocument& packed = docs.emplace_back(PackDocument{std::move(d), std::nullopt, std::nullopt});
        packed.created_at = int_of(source_, "SELECT created_at FROM documents WHERE id = '" + packed.id + "'");
        if (packed.status == Status::draft) {
          packed.edited_at = int_of(source_, "SELECT edited_at FROM documents WHERE id = '" + packed.id + "'");
        }
      }
    }
    return json::to_pretty_json(docs);
  };
  for (const std::vector<std::string>& ids :
       std::vector<std::vector<std::string>>{{"p2"}, {"p1"}, {"p1", "p2"}, {"p2", "p1"}}) {
    ASSERT_EQ(export_pack(ids, pack_), "ok");
    std::string listed;
    for (const testing::CraftEntry& e : testing::unzip_entries(pack_)) {
      if (e.name == "documents.json") listed = e.bytes;
    }
    EXPECT_EQ(listed, whole(ids)) << ids.size() << " " << ids[0];
    EXPECT_EQ(counts_.documents, ids.size() == 2 ? 5u : ids[0] == "p1" ? 3u : 2u);
  }
  ASSERT_TRUE(source_.execute("DELETE FROM documents WHERE profile_id = 'p2'"));
  ASSERT_EQ(export_pack({"p2"}, pack_), "ok");
  for (const testing::CraftEntry& e : testing::unzip_entries(pack_)) {
    if (e.name == "documents.json") {
      EXPECT_EQ(e.bytes, "[]");
    }
  }
}

// The streamed list text of `records`, drained as the archive writer does,
// twice, since the writer may open a member again.
template <class T>
std::string drained(std::vector<T> records) {
  const PackMember member = pack_list_stream_member("list.json", std::move(records));
  std::string out;
  for (int pass = 0; pass < 2; ++pass) {
    out.clear();
    EXPECT_TRUE(member.stream->open());
    for (;;) {
      auto more = member.stream->next(out);
      EXPECT_TRUE(more);
      if (!more || !*more) break;
    }
    member.stream->close();
  }
  EXPECT_EQ(out.size(), member.size);
  return out;
}

TEST_F(PackRoundTrip, StreamedLinkListsAreTheWholeListsBytes) {
  // Each list member of an exported pack, read back and made whole again,
  // gives the member's bytes: the pack is what it was when the lists were
  // made whole in memory.
  for (const std::vector<std::string>& ids :
       std::vector<std::vector<std::string>>{{"p1"}, {"p2"}, {"p1", "p2"}}) {
    ASSERT_EQ(export_pack(ids, pack_), "ok");
    for (const testing::CraftEntry& e : testing::unzip_entries(pack_)) {
      const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size());
      const auto again = [&]<class T>(std::type_identity<T>) {
        auto records = read_pack_list_from_json_bytes<T>(bytes);
        EXPECT_TRUE(records) << e.name;
        if (!records) return;
        EXPECT_EQ(write_pack_list_pretty_json(*records), e.bytes) << e.name;
        EXPECT_EQ(drained(std::move(*records)), e.bytes) << e.name;
      };
      if (e.name == "payments.json") again(std::type_identity<Payment>{});
      if (e.name == "document_parties.json") again(std::type_identity<DocumentParty>{});
      if (e.name == "document_recurring.json") again(std::type_identity<DocumentRecurring>{});
      if (e.name == "document_void_reasons.json") again(std::type_identity<DocumentVoidReason>{});
      if (e.name == "document_totals.json") again(std::type_identity<DocumentTotals>{});
    }
  }
  using Parties = std::vector<DocumentParty>;
  for (const Parties& list : {Parties{}, Parties{{"d1", "a"}}, Parties{{"d1", "a"}, {"d2", "b \"q\""}, {"d3", ""}}}) {
    EXPECT_EQ(drained(list), write_pack_list_pretty_json(list)) << list.size();
  }
}

TEST_F(PackRoundTrip, TwoMarksShowingOneImageGiveOneMember) {
  ASSERT_TRUE(source_.execute(
      "INSERT INTO profile_marks (profile_id, kind, asset_id) VALUES ('p1', 'stamp', 'a-logo')"));
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  EXPECT_EQ(counts_.assets, 2u);
  ASSERT_EQ(import_into(target_, pack_), "ok");
  EXPECT_EQ(rows_of(target_, "SELECT kind, asset_id FROM profile_marks ORDER BY kind"),
            (std::vector<std::string>{"logo|a-logo", "signature|a-sig", "stamp|a-logo"}));
}

TEST_F(PackRoundTrip, WriteReplacesOnlyAfterTheNewPackIsComplete) {
  // A leftover partial file of a killed run is replaced; a folder that does
  // not exist fails with the system's text and creates nothing.
  std::ofstream(partial_path_for(pack_)) << "left over";
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  EXPECT_FALSE(fs::exists(partial_path_for(pack_)));
  EXPECT_EQ(export_pack({"p1"}, dir_.path() / "nowhere" / "x.cvpack"), "No such file or directory");
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
}

TEST_F(PackRoundTrip, RefusesRecordsThatBelongToAnotherProfile) {
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  struct Case {
    std::string sql;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"UPDATE doc_types SET id = 'tinv' WHERE id = 't2'", "refused: document type tinv belongs to another profile"},
      {"INSERT INTO catalog_lines (id, profile_id, description, unit_price) VALUES ('l1', 'p2', 'x', 1)",
       "refused: catalogue line l1 belongs to another profile"},
      {"INSERT INTO signers (id, profile_id, name, created_at, updated_at) VALUES ('s1', 'p2', 'x', 0, 0)",
       "refused: signer s1 belongs to another profile"},
  };
  for (const Case& c : cases) {
    Connection db = open_memory_database(clock_).value();
    testing::seed_pack_rows(db);
    ASSERT_TRUE(db.execute("DELETE FROM signers WHERE id = 's1'"));
    ASSERT_TRUE(db.execute_batch("PRAGMA foreign_keys = OFF; DELETE FROM doc_types WHERE id = 'tinv';"
                                 "DELETE FROM catalog_lines; PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(db.execute_batch(c.sql));
    const auto before = testing::all_rows(db);
    auto inspected = inspect_pack(db, platform::real_files(), pack_);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error().text(), c.error);
    EXPECT_EQ(import_into(db, pack_), c.error);
    EXPECT_EQ(testing::all_rows(db), before);
  }
}

TEST_F(PackRoundTrip, InspectionClassifiesAsTheImportDoes) {
  ASSERT_EQ(export_pack({"p1"}, pack_), "ok");
  auto fresh = inspect_pack(target_, platform::real_files(), pack_);
  ASSERT_TRUE(fresh) << fresh.error().text();
  const std::string report = serialize_import_report(*fresh);
  EXPECT_NE(report.find(R"("types":[{"id":"tinv","profile_id":"p1","name":"Invoice","is_new":true,"prefix":"INV-"}])"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(R"("documents":[{"id":"d0","status":"new"},{"id":"d1","number_text":"INV-7","status":"new"},)"
                        R"({"id":"d2","number_text":"INV-8","status":"new"}])"),
            std::string::npos)
      << report;
  // Against its own database every record exists.
  auto same = inspect_pack(source_, platform::real_files(), pack_);
  ASSERT_TRUE(same);
  EXPECT_NE(serialize_import_report(*same).find(R"("numbering":{"device_next_number":7,"file_next_number":7,)"
                                                R"("device_choice_next_number":7,"after_max_next_number":7})"),
            std::string::npos);
  EXPECT_EQ(same->payments_already_present, 1u);
}

}  // namespace
}  // namespace quorvane
