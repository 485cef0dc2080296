// A restore over data that already holds part of the same book: of two
// copies of one document the one further along in its life stands, no
// number is given twice after any import, and an older pack never reverts
// a record edited here since it was made.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/settings.h"
#include "db/signers.h"
#include "db/types.h"
#include "import/apply.h"
#include "import/inspect.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "json/json.h"
#include "locale/date.h"
#include "numbering/numbering.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::int_of;
using testing::rows_of;
using Rows = std::vector<std::string>;

// Where a copy of the document "d1" stands on one side.
enum class Copy { absent, draft, issued, sent, void_ };

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Two devices with profile p1 and its invoice type (counter 1): a pack is
// exported from `there` and restored `here`.
class Devices {
 public:
  Devices() {
    for (Connection* db : {&here, &there}) {
      EXPECT_TRUE(insert_profile_row(*db, testing::seed_profile("p1", "Acme"), 100));
      DocType type = testing::seed_doc_type("tinv", "p1");
      type.next_number = 1;
      EXPECT_TRUE(insert_doc_type_row(*db, type, std::nullopt, 100));
    }
  }

  // Puts document `id` on `db` as `copy`, numbered `number` once issued,
  // with totals and a PDF, and the counter past its number, as issuing
  // leaves them.
  static void put(Connection& db, const std::string& id, Copy copy, const std::string& number = "INV-1") {
    if (copy == Copy::absent) return;
    ASSERT_TRUE(insert_document_row(db, testing::seed_document(id, "draft", std::nullopt), std::nullopt, 200));
    if (copy == Copy::draft) return;
    const char* status = copy == Copy::issued ? "issued" : copy == Copy::sent ? "sent" : "void";
    ASSERT_TRUE(db.execute("UPDATE documents SET status = ?2, number_text = ?3, number = CAST(substr(?3, 5) AS "
                           "INTEGER), issued_at = 300 WHERE id = ?1",
                           id, status, number));
    ASSERT_TRUE(update_document_totals_json(db, id, Totals{2000, 0, 400, 2400, {}}));
    const std::vector<std::uint8_t> pdf = bytes_of("%PDF-1.7 " + id + " " + number + "\n%%EOF\n");
    ASSERT_TRUE(update_document_pdf_row(db, id, pdf, sha256_hex(pdf), "/elsewhere/" + id + ".pdf"));
    ASSERT_TRUE(db.execute("UPDATE doc_types SET next_number = max(next_number, CAST(substr(?1, 5) AS INTEGER) + 1), "
                           "last_alloc_year = 2024 WHERE id = 'tinv'",
                           number));
  }

  static void pay(Connection& db, const std::string& id, const std::string& document_id) {
    auto payment = json::from_json_text<Payment>(R"({"id":")" + id + R"(","document_id":")" + document_id +
                                                 R"(","date":"2024-02-10","amount":100,"method":"bank"})");
    ASSERT_TRUE(payment);
    ASSERT_TRUE(insert_payment_row(db, *payment, 200));
  }

  std::string export_pack() {
    auto built = build_pack_zip(there, std::vector<std::string>{"p1"});
    if (!built) return built.error().text();
    auto written = write_atomic(platform::real_files(), there, pack, built->pack);
    return written ? "ok" : written.error().text();
  }

  ImportResult<ImportReport> inspect() { return inspect_pack(here, platform::real_files(), pack); }

  ImportResult<ImportSummary> restore(const NumberingResolutions& resolutions = {}) {
    return apply_import(here, platform::real_files(), dir.path() / "docs", pack, resolutions);
  }

  // The number the next invoice issued here takes, allocated and taken back.
  NumberAllocation next_issue() {
    auto sp = Savepoint::open(here);
    EXPECT_TRUE(sp);
    EXPECT_TRUE(insert_document_row(here, testing::seed_document("d9", "draft", std::nullopt), std::nullopt, 900));
    auto allocated = allocate_document_number(here, "d9", "2024-03-01");
    EXPECT_TRUE(allocated) << allocated.error().text();
    EXPECT_TRUE(sp->rollback());
    return allocated ? *allocated : NumberAllocation{};
  }

  testing::TempDir dir;
  fs::path pack = dir.path() / "backup.cvpack";
  platform::PinnedClock clock{1'700'000'000};
  Connection here = open_memory_database(clock).value();
  Connection there = open_memory_database(clock).value();
};

// Every pair of states of one document, its copy here and its copy in the
// pack: the copy further along in its life stands whole, and whichever
// numbering is chosen the next invoice takes a number no document carries,
// the one the inspection promised.
TEST(PackLaterState, TheLaterCopyStandsAndTheNextNumberIsFree) {
  struct Case {
    Copy here, pack;
    const char* status;  // d1's after the restore
    const char* entry;   // the inspection's word for it
    const char* next;    // the next invoice's number
  };
  const std::vector<Case> cases = {
      {Copy::absent, Copy::draft, "draft", "new", "INV-1"},
      {Copy::absent, Copy::issued, "issued", "new", "INV-2"},
      {Copy::absent, Copy::sent, "sent", "new", "INV-2"},
      {Copy::absent, Copy::void_, "void", "new", "INV-2"},
      {Copy::draft, Copy::draft, "draft", "already_present", "INV-1"},
      {Copy::draft, Copy::issued, "issued", "updated", "INV-2"},
      {Copy::draft, Copy::sent, "sent", "updated", "INV-2"},
      {Copy::draft, Copy::void_, "void", "updated", "INV-2"},
      {Copy::issued, Copy::draft, "issued", "already_present", "INV-2"},
      {Copy::issued, Copy::issued, "issued", "already_present", "INV-2"},
      {Copy::issued, Copy::sent, "issued", "already_present", "INV-2"},
      {Copy::issued, Copy::void_, "void", "updated", "INV-2"},
      {Copy::sent, Copy::draft, "sent", "already_present", "INV-2"},
      {Copy::sent, Copy::issued, "sent", "already_present", "INV-2"},
      {Copy::sent, Copy::sent, "sent", "already_present", "INV-2"},
      {Copy::sent, Copy::void_, "void", "updated", "INV-2"},
      {Copy::void_, Copy::draft, "void", "already_present", "INV-2"},
      {Copy::void_, Copy::issued, "void", "already_present", "INV-2"},
      {Copy::void_, Copy::sent, "void", "already_present", "INV-2"},
      {Copy::void_, Copy::void_, "void", "already_present", "INV-2"},
  };
  for (const Case& c : cases) {
    for (const NumberingResolution resolution : {NumberingResolution::device, NumberingResolution::after_max}) {
      SCOPED_TRACE(std::string(c.status) + " from " + c.entry + (resolution == NumberingResolution::device ? "" : ", after max"));
      Devices d;
      Devices::put(d.here, "d1", c.here);
      Devices::put(d.there, "d1", c.pack);
      ASSERT_EQ(d.export_pack(), "ok");
      auto report = d.inspect();
      ASSERT_TRUE(report) << report.error().text();
      std::string entry;
      report->documents.for_each([&](const ImportDocumentEntry& e) { entry = std::string(enum_name(e.status)); });
      EXPECT_EQ(entry, c.entry);
      auto summary = d.restore({{"tinv", resolution}});
      ASSERT_TRUE(summary) << summary.error().text();
      EXPECT_EQ(summary->documents_updated, std::string(c.entry) == "updated" ? 1u : 0u);
      EXPECT_EQ(rows_of(d.here, "SELECT status, imported_duplicate FROM documents WHERE id = 'd1'"),
                Rows{std::string(c.status) + "|0"});
      const NumberAllocation next = d.next_issue();
      EXPECT_EQ(next.number_text, c.next);
      EXPECT_TRUE(next.warnings.empty()) << next.warnings.front();
      const NumberingChoices& shown = *report->types.at(0).numbering;
      EXPECT_EQ(resolution == NumberingResolution::device ? shown.device_choice_next_number
                                                          : shown.after_max_next_number,
                next.number);
    }
  }
}

// A copy that takes the place of one here brings its PDF; an issued copy
// voided in the pack keeps the file it has here when its bytes are the
// same, and its row its path.
TEST(PackLaterState, AReplacingCopyBringsItsPdfAndKeepsTheSameFileHere) {
  {
    Devices d;
    Devices::put(d.here, "d1", Copy::draft);
    Devices::put(d.there, "d1", Copy::issued);
    ASSERT_EQ(d.export_pack(), "ok");
    auto summary = d.restore();
    ASSERT_TRUE(summary) << summary.error().text();
    EXPECT_EQ(summary->pdfs_written, 1u);
    EXPECT_TRUE(fs::exists(d.dir.path() / "docs" / "Quorvane" / "Acme (p1)" / "INV-1 Client.pdf"));
    EXPECT_EQ(rows_of(d.here, "SELECT number_text, number, issued_at, totals_json IS NOT NULL FROM documents"),
              Rows{"INV-1|1|300|1"});
  }
  {
    Devices d;
    Devices::put(d.here, "d1", Copy::issued);
    Devices::put(d.there, "d1", Copy::void_);
    ASSERT_TRUE(update_document_void_reason(d.there, "d1", "sent twice"));
    ASSERT_EQ(d.export_pack(), "ok");
    auto summary = d.restore();
    ASSERT_TRUE(summary) << summary.error().text();
    EXPECT_EQ(summary->pdfs_written, 0u);
    EXPECT_EQ(rows_of(d.here, "SELECT status, void_reason, pdf_path, (SELECT CAST(pdf_blob AS TEXT) FROM document_pdfs) FROM documents"),
              Rows{"void|sent twice|/elsewhere/d1.pdf|%PDF-1.7 d1 INV-1\n%%EOF\n"});
  }
}

// Voided on one side what was paid on the other: refused by the inspection
// and the import alike, naming what the user knows, and nothing is written.
TEST(PackLaterState, CopiesThatWentApartAreRefusedByName) {
  struct Case {
    const char* name;
    Copy here, pack;
    bool paid_here, paid_in_pack;
    const char* pack_number;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"void over a payment here", Copy::issued, Copy::void_, true, false, "INV-1",
       "refused: INV-1 is void in this file, but this device holds payments on it (1.00 EUR on 2024-02-10); if it is "
       "void, delete those payments here, then import again"},
      {"payment in the pack on a document void here", Copy::void_, Copy::issued, false, true, "INV-1",
       "refused: INV-1 is void on this device, but this file holds payments on it (1.00 EUR on 2024-02-10); nothing "
       "was imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Devices d;
    Devices::put(d.here, "d1", c.here);
    if (c.paid_here) Devices::pay(d.here, "pay0", "d1");
    Devices::put(d.there, "d1", c.pack, c.pack_number);
    if (c.paid_in_pack) Devices::pay(d.there, "pay1", "d1");
    ASSERT_EQ(d.export_pack(), "ok");
    const Rows before = testing::all_rows(d.here);
    auto report = d.inspect();
    EXPECT_EQ(report ? "ok" : report.error().text(), c.error);
    auto summary = d.restore();
    EXPECT_EQ(summary ? "ok" : summary.error().text(), c.error);
    EXPECT_EQ(testing::all_rows(d.here), before);
    EXPECT_FALSE(fs::exists(d.dir.path() / "docs" / "Quorvane"));
  }
}

// One draft issued on both devices under two numbers no longer holds back
// the rest of the pack: it stays as it is here with its payments, the
// pack's payments on it are listed as left out, the pack's document that
// took this device's number comes in as a duplicate named beside it, and
// everything else comes in. The same pack again lists the same and changes
// nothing.
TEST(PackLaterState, ADocumentIssuedTwiceStaysAndTheRestComesIn) {
  Devices d;
  Devices::put(d.here, "d1", Copy::issued, "INV-1");
  Devices::pay(d.here, "pay0", "d1");
  Devices::put(d.there, "d1", Copy::sent, "INV-2");
  Devices::pay(d.there, "pay1", "d1");
  Devices::put(d.there, "d3", Copy::issued, "INV-1");
  Devices::put(d.there, "d4", Copy::issued, "INV-3");
  Devices::pay(d.there, "pay4", "d4");
  Devices::put(d.there, "d5", Copy::draft);
  ASSERT_EQ(d.export_pack(), "ok");

  const std::vector<IssuedTwiceEntry> expected = {IssuedTwiceEntry{
      .id = "d1",
      .profile_id = "p1",
      .number_here = "INV-1",
      .number_in_pack = "INV-2",
      .pack_duplicate = "d3",
      .payments_left_out = {LeftOutPayment{.id = "pay1", .date = "2024-02-10", .amount = 100, .currency = "EUR", .digits = 2}},
      .message = "one document was issued twice, as INV-1 on this device and as INV-2 in this file: it stays as it "
                 "is on this device, with its payments; the file's document numbered INV-1 comes in as a "
                 "duplicate; the file's payments on it are left out (1.00 EUR on 2024-02-10); both numbers are "
                 "with the customer: credit or void one of them, then record the payments left out"}};
  auto report = d.inspect();
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->issued_twice, expected);
  EXPECT_EQ(report->payments_new, 1u);
  std::vector<std::string> entries;
  report->documents.for_each(
      [&](const ImportDocumentEntry& e) { entries.push_back(e.id + " " + std::string(enum_name(e.status))); });
  EXPECT_EQ(entries, (std::vector<std::string>{"d1 already_present", "d3 duplicate", "d4 new", "d5 new"}));

  auto summary = d.restore();
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->issued_twice, expected);
  EXPECT_EQ(summary->payments_inserted, 1u);
  EXPECT_EQ(rows_of(d.here, "SELECT id, status, number_text, imported_duplicate FROM documents ORDER BY id"),
            (Rows{"d1|issued|INV-1|0", "d3|issued|INV-1|1", "d4|issued|INV-3|0", "d5|draft|NULL|0"}));
  EXPECT_EQ(rows_of(d.here, "SELECT id, document_id FROM payments ORDER BY id"), (Rows{"pay0|d1", "pay4|d4"}));
  EXPECT_EQ(d.next_issue().number_text, "INV-4");

  const Rows after = testing::all_rows(d.here);
  auto again = d.restore();
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->issued_twice, expected);
  EXPECT_EQ(again->payments_inserted, 0u);
  EXPECT_EQ(testing::all_rows(d.here), after);
}

// A payment the pack records on a draft here that it issued is restored
// with it: the payment's document is the copy the import stores.
TEST(PackLaterState, APaymentOnADraftThePackIssuedIsRestored) {
  Devices d;
  Devices::put(d.here, "d1", Copy::draft);
  Devices::put(d.there, "d1", Copy::issued);
  Devices::pay(d.there, "pay1", "d1");
  ASSERT_EQ(d.export_pack(), "ok");
  auto report = d.inspect();
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->payments_new, 1u);
  auto summary = d.restore();
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->documents_updated, 1u);
  EXPECT_EQ(summary->payments_inserted, 1u);
  EXPECT_EQ(rows_of(d.here, "SELECT d.status, p.amount_minor, d.balance_minor FROM documents d JOIN payments p ON "
                            "p.document_id = d.id"),
            Rows{"issued|100|2300"});
}

// The pack's copy brings a number another document here already carries
// (this device issued its own invoice as INV-1): it takes the draft's place
// as a read-only duplicate, with its payment, and the next invoice is still
// free.
TEST(PackLaterState, AReplacingCopyWhoseNumberIsTakenHereIsADuplicate) {
  Devices d;
  Devices::put(d.here, "d5", Copy::issued);
  Devices::put(d.here, "d1", Copy::draft);
  Devices::put(d.there, "d1", Copy::issued);
  Devices::pay(d.there, "pay1", "d1");
  ASSERT_EQ(d.export_pack(), "ok");
  auto report = d.inspect();
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(import_documents_json(report->documents),
            R"([{"id":"d1","number_text":"INV-1","status":"duplicate","move":{"from":"draft","to":"issued"}}])");
  auto summary = d.restore();
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->documents_duplicated, 1u);
  EXPECT_EQ(summary->payments_inserted, 1u);
  EXPECT_EQ(rows_of(d.here, "SELECT id, status, number_text, imported_duplicate FROM documents ORDER BY id"),
            (Rows{"d1|issued|INV-1|1", "d5|issued|INV-1|0"}));
  const NumberAllocation next = d.next_issue();
  EXPECT_EQ(next.number_text, "INV-2");
  EXPECT_TRUE(next.warnings.empty());
}

// A yearly-reset type's counter follows the later of the two years, past
// the numbers of that year alone: the numbers of an earlier year never move
// it.
TEST(PackLaterState, AYearlyTypeCountsInItsLaterYear) {
  Devices d;
  for (Connection* db : {&d.here, &d.there}) {
    ASSERT_TRUE(db->execute("UPDATE doc_types SET reset_yearly = 1 WHERE id = 'tinv'"));
  }
  // Here: 2024's invoices up to 40. In the pack: two of 2025.
  Devices::put(d.here, "h40", Copy::issued, "INV-40");
  Devices::put(d.there, "t1", Copy::issued, "INV-1");
  Devices::put(d.there, "t2", Copy::issued, "INV-2");
  ASSERT_TRUE(d.there.execute_batch("UPDATE documents SET issue_date = '2025-01-10';"
                                    "UPDATE doc_types SET last_alloc_year = 2025"));
  ASSERT_EQ(d.export_pack(), "ok");
  auto report = d.inspect();
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(*report->types.at(0).numbering, (NumberingChoices{41, 3, 3, 3}));
  ASSERT_TRUE(d.restore());
  EXPECT_EQ(rows_of(d.here, "SELECT next_number, last_alloc_year FROM doc_types"), Rows{"3|2025"});
}

// A pack made a year ago meets a profile, type, catalogue line and signer
// edited here since: each is kept, and the inspection says so with both
// edit days; a type that only issued here since is unchanged, as issuing is
// no edit. A pack made after those edits replaces them again.
TEST(PackLaterState, AnOlderPackKeepsWhatWasEditedHereSince) {
  testing::TempDir dir;
  const fs::path pack = dir.path() / "old.cvpack";
  platform::PinnedClock there_clock{1'700'000'000};
  platform::PinnedClock here_clock{1'700'000'100};
  Connection there = open_memory_database(there_clock).value();
  Connection here = open_memory_database(here_clock).value();
  testing::seed_pack_rows(there);
  DocType other = testing::seed_doc_type("tother", "p1");
  other.name = "Other";
  ASSERT_TRUE(insert_doc_type_row(there, other, std::nullopt, 100));
  const auto export_from = [&](const fs::path& to) {
    auto built = build_pack_zip(there, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(write_atomic(platform::real_files(), there, to, built->pack));
  };
  export_from(pack);
  ASSERT_TRUE(apply_import(here, platform::real_files(), dir.path() / "docs", pack, {}));
  // What the import wrote keeps the other copy's own edit time.
  EXPECT_EQ(int_of(here, "SELECT edited_at FROM profiles"), int_of(there, "SELECT edited_at FROM profiles"));

  // A year on, here: the address and the payment note, the other type's
  // notes, the line's price and the signer's name are edited; an invoice of
  // the first type is issued.
  here_clock.set(1'731'536'000);
  Profile profile = select_profile_by_id(here, "p1").value();
  profile.address.line1 = "2 New Street";
  profile.payment_note = "IBAN FR76 0000";
  ASSERT_TRUE(save_profile_row(here, profile));
  DocType edited = select_doc_type_by_id(here, "tother").value();
  edited.default_notes = "Payable in 30 days";
  ASSERT_TRUE(save_doc_type(here, edited));
  CatalogLine line = select_catalog_lines_by_profile(here, "p1").value().at(0);
  line.unit_price = 1200;
  ASSERT_TRUE(save_catalog_line_row(here, line));
  Signer signer = select_signer_by_id(here, "s1").value();
  signer.name = "Ann Smith";
  ASSERT_TRUE(save_signer_row(here, signer));
  ASSERT_TRUE(insert_document_row(here, testing::seed_document("d9", "draft", std::nullopt), std::nullopt, 1));
  ASSERT_TRUE(allocate_document_number(here, "d9", "2024-11-14"));
  const Rows edited_rows = rows_of(here,
                                   "SELECT addr1, payment_note, (SELECT default_notes FROM doc_types WHERE id = "
                                   "'tother'), (SELECT unit_price FROM catalog_lines), (SELECT name FROM signers) "
                                   "FROM profiles WHERE id = 'p1'");

  auto report = inspect_pack(here, platform::real_files(), pack);
  ASSERT_TRUE(report) << report.error().text();
  const auto kept = [&](const std::string& table) {
    const std::int64_t pack_edit = int_of(there, "SELECT min(edited_at) FROM " + table);
    return KeptRecord{today_iso_at(1'731'536'000), today_iso_at(1'700'000'000), today_iso_at(pack_edit)};
  };
  EXPECT_EQ(report->profiles.at(0).kept, kept("profiles"));
  EXPECT_EQ(report->types.at(0).id, "tinv");
  EXPECT_FALSE(report->types.at(0).kept.has_value());
  EXPECT_TRUE(report->types.at(0).unchanged) << "issuing is no edit";
  EXPECT_EQ(report->types.at(1).kept->edited_on, today_iso_at(1'731'536'000));
  EXPECT_EQ(report->catalog_lines.at(0).kept, kept("catalog_lines"));
  ASSERT_EQ(report->signers.size(), 1u);
  EXPECT_EQ(report->signers.at(0).kept, kept("signers"));

  auto summary = apply_import(here, platform::real_files(), dir.path() / "docs", pack, {});
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->profiles_kept, 1u);
  EXPECT_EQ(summary->types_kept, 1u);
  EXPECT_EQ(summary->types_replaced, 0u);
  EXPECT_EQ(summary->catalog_lines_kept, 1u);
  EXPECT_EQ(summary->signers_kept, 1u);
  EXPECT_EQ(rows_of(here,
                    "SELECT addr1, payment_note, (SELECT default_notes FROM doc_types WHERE id = 'tother'), (SELECT "
                    "unit_price FROM catalog_lines), (SELECT name FROM signers) FROM profiles WHERE id = 'p1'"),
            edited_rows);

  // Later still, there: the profile moves again, and a new pack is made.
  there_clock.set(1'740'000'000);
  Profile moved = select_profile_by_id(there, "p1").value();
  moved.address.line1 = "3 Far Road";
  ASSERT_TRUE(save_profile_row(there, moved));
  const fs::path newer = dir.path() / "newer.cvpack";
  export_from(newer);
  summary = apply_import(here, platform::real_files(), dir.path() / "docs", newer, {});
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->profiles_replaced, 1u);
  EXPECT_EQ(rows_of(here, "SELECT addr1, edited_at FROM profiles WHERE id = 'p1'"), Rows{"3 Far Road|1740000000"});
}

// A full pack is a backup of its day: restored, it records that day as the
// last backup unless a later one is recorded; a setup pack records nothing.
TEST(PackLaterState, ARestoreRecordsThePacksDayAsTheLastBackup) {
  struct Case {
    const char* kind;
    std::optional<std::string> stored;
    std::optional<std::string> after;
  };
  const std::string day = today_iso_at(1'700'000'000);
  const std::vector<Case> cases = {
      {"pack", std::nullopt, day},
      {"pack", "2020-01-01", day},
      {"pack", "2099-01-01", "2099-01-01"},
      {"setup", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " over " + c.stored.value_or("none"));
    Devices d;
    if (c.stored) {
      ASSERT_TRUE(upsert_setting(d.here, setting_keys::kLastExportAt, *c.stored));
    }
    auto built = std::string(c.kind) == "pack" ? build_pack_zip(d.there, std::vector<std::string>{"p1"})
                                               : build_setup_zip(d.there, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built);
    ASSERT_TRUE(write_atomic(platform::real_files(), d.there, d.pack, built->pack));
    ASSERT_TRUE(d.restore());
    EXPECT_EQ(get_setting(d.here, setting_keys::kLastExportAt).value(), c.after);
  }
}

}  // namespace
}  // namespace quorvane
