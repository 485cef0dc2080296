// A pack from elsewhere is trusted no further than it deserves: it writes
// only into the profiles it carries, stores only what the commands would
// store, is refused by the inspection exactly as by the import, and costs
// nothing beyond its directory when it is over the caps.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "import/apply.h"
#include "import/inspect.h"
#include "import/pack_export.h"
#include "import/pack_format.h"
#include "import/pack_meeting.h"
#include "import/pack_reader.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "json/json.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::CraftEntry;

// Replaces the first `from` in the member `name` by `to`.
std::function<void(std::vector<CraftEntry>&)> edit(std::string name, std::string from, std::string to) {
  return [=](std::vector<CraftEntry>& entries) {
    for (CraftEntry& e : entries) {
      if (e.name != name) continue;
      const auto at = e.bytes.find(from);
      ASSERT_NE(at, std::string::npos) << from << " in " << name;
      e.bytes.replace(at, from.size(), to);
    }
  };
}

// Adds a payment of `amount` on `document_id` as the first of payments.json.
std::function<void(std::vector<CraftEntry>&)> pay(std::string document_id, std::string amount = "500") {
  return edit("payments.json", "[",
              R"([{"id":"pay9","document_id":")" + document_id + R"(","date":"2024-03-01","amount":)" + amount +
                  R"(,"method":"bank"},)");
}

class PackTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::seed_pack_rows(source_);
    auto built = build_pack_zip(source_, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(write_atomic(platform::real_files(), source_, exported_, built->pack));
    exported_entries_ = testing::unzip_entries(exported_);

    // The data folder holds both profiles, and an invoice of the other one.
    testing::seed_pack_rows(target_);
    Document other = select_document_by_id(target_, "d1").value();
    other.id = "x2";
    other.profile_id = "p2";
    other.doc_type_id = "t2";
    ASSERT_TRUE(insert_document_row(target_, other, std::nullopt, 100));
  }

  // The error texts of the inspection and the import of `pack`, "ok" for a
  // success.
  std::pair<std::string, std::string> inspect_and_apply(const fs::path& pack) {
    auto inspected = inspect_pack(target_, platform::real_files(), pack);
    // The inspection reads in a transaction of its own, ended on every path.
    EXPECT_FALSE(target_.in_transaction());
    auto applied = apply_import(target_, platform::real_files(), docs_, pack, {});
    return {inspected ? "ok" : inspected.error().text(), applied ? "ok" : applied.error().text()};
  }

  std::size_t files_under_docs() const {
    std::size_t n = 0;
    if (fs::exists(docs_)) {
      for (const auto& e : fs::recursive_directory_iterator(docs_)) n += e.is_regular_file() ? 1 : 0;
    }
    return n;
  }

  testing::TempDir dir_;
  platform::PinnedClock clock_{1'700'000'000};
  Connection source_ = open_memory_database(clock_).value();
  Connection target_ = open_memory_database(clock_).value();
  fs::path exported_ = dir_.path() / "exported.cvpack";
  fs::path docs_ = dir_.path() / "docs";
  std::vector<CraftEntry> exported_entries_;
};

TEST_F(PackTrust, ACraftedPackIsRefusedByInspectionAndImportAlikeAndChangesNothing) {
  struct Case {
    std::string name;
    std::function<void(std::vector<CraftEntry>&)> craft;
    std::string error;
  };
  const std::string bound = "an amount is beyond 1000000000000000 minor units";
  // Payments of one document, each within the bound, whose sum passes the
  // 64-bit range: the balance refusal names the last of them.
  std::string many = "[";
  for (int i = 0; i < 9300; ++i) {
    many += R"({"id":"big)" + std::to_string(i) +
            R"(","document_id":"d1","date":"2024-03-01","amount":1000000000000000,"method":"bank"},)";
  }
  const std::vector<Case> cases = {
      {"foreign party", edit("parties.json", R"("profile_id": "p1")", R"("profile_id": "p2")"),
       "refused: party c1 belongs to another profile"},
      {"foreign document", edit("documents.json", R"("profile_id": "p1")", R"("profile_id": "p2")"),
       "refused: document d0 belongs to another profile"},
      {"foreign type", edit("types.json", R"("profile_id": "p1")", R"("profile_id": "p2")"),
       "refused: document type tinv belongs to another profile"},
      {"foreign catalogue line", edit("catalog.json", R"("profile_id": "p1")", R"("profile_id": "p2")"),
       "refused: catalogue line l1 belongs to another profile"},
      {"payment on a foreign document", pay("x2"), "refused: payment pay9 belongs to another profile"},
      // The two devices went apart: the commands refuse to void a paid document.
      {"payment on a document void here", pay("d2"),
       "refused: INV-8 is void on this device, but this file holds payments on it (5.00 EUR on 2024-03-01); "
       "nothing was imported"},
      {"payment on a draft", pay("d0"), "refused: payment pay9: issue this document before recording a payment"},
      {"payment on no document", pay("nowhere"), "refused: payment pay9: document nowhere is not found"},
      {"payment over the bound", pay("d1", "1000000000000001"), "refused: payment pay9: " + bound},
      {"payment under the negative bound", pay("d1", "-1000000000000001"), "refused: payment pay9: " + bound},
      {"payments past what a balance holds", edit("payments.json", "[", many),
       "refused: payment big9299: the document's balance would not compute"},
      {"draft with a foreign type", edit("documents.json", R"("doc_type_id": "tinv")", R"("doc_type_id": "t2")"),
       "refused: document type t2 belongs to another profile"},
      {"line over the bound", edit("documents.json", R"("unit_price": 1000)", R"("unit_price": 9000000000000000000)"),
       "refused: document d0: " + bound},
      {"correction of a foreign document",
       edit("documents.json", R"("doc_type_id": "tinv")", R"("doc_type_id": "tinv", "original_doc_id": "x2")"),
       "refused: document x2 belongs to another profile"},
      {"totals over the bound", edit("document_totals.json", R"("gross": 2400)", R"("gross": 1000000000000001)"),
       "refused: document d1: " + bound},
      {"negative next number", edit("types.json", R"("next_number": 7)", R"("next_number": -7)"),
       "refused: document type tinv: the next number -7 is negative"},
      {"PDF member that is not a PDF",
       [](std::vector<CraftEntry>& entries) {
         for (CraftEntry& e : entries) {
           if (e.name == "pdfs/d1.pdf") e.bytes = "<html>";
         }
       },
       R"(refused: "pdfs/d1.pdf" is not a PDF)"},
      {"PDF member that is a symbolic link",
       [](std::vector<CraftEntry>& entries) {
         for (CraftEntry& e : entries) {
           if (e.name == "pdfs/d1.pdf") e.unix_mode = 0120777;
         }
       },
       R"(refused: "pdfs/d1.pdf" is not a regular file)"},
      {"two PDF members of one document",
       [](std::vector<CraftEntry>& entries) { entries.push_back(CraftEntry{.name = "pdfs/d1", .bytes = "%PDF-x"}); },
       R"(refused: "pdfs/d1.pdf" and "pdfs/d1" are one member)"},
  };
  const std::vector<std::string> before = testing::all_rows(target_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CraftEntry> entries = exported_entries_;
    c.craft(entries);
    const fs::path pack = dir_.path() / "crafted.cvpack";
    testing::craft_zip(pack, entries);
    EXPECT_EQ(inspect_and_apply(pack), std::pair(c.error, c.error));
    EXPECT_EQ(testing::all_rows(target_), before);
    EXPECT_EQ(files_under_docs(), 0u);
  }

  // Two members with one name, which libzip will not write: one is renamed
  // after the archive is made.
  std::vector<CraftEntry> entries = exported_entries_;
  entries.push_back(CraftEntry{.name = "profiles.jsoX", .bytes = "[]"});
  const fs::path pack = dir_.path() / "twice.cvpack";
  testing::craft_zip(pack, entries);
  testing::patch_file(pack, "profiles.jsoX", "profiles.json");
  const std::string twice = R"(refused: two members are named "profiles.json")";
  EXPECT_EQ(inspect_and_apply(pack), std::pair(twice, twice));
  EXPECT_EQ(testing::all_rows(target_), before);

  // The pack as exported is fine here: every record is its own profile's.
  EXPECT_EQ(inspect_and_apply(exported_), std::pair(std::string("ok"), std::string("ok")));
}

// Records no command makes are refused by name, each with a kind of its
// own and the data the page reads, by inspection and import alike.
TEST_F(PackTrust, RecordsNoCommandMakesAreRefusedByKindAndName) {
  using K = ImportError::Kind;
  using D = std::vector<ImportError::Detail>;
  struct Case {
    std::string name;
    std::function<void(std::vector<CraftEntry>&)> craft;
    K kind;
    std::string error;
    D detail;
  };
  const std::string largest = "9223372036854775805";
  const std::vector<Case> cases = {
      {"issued without a number", edit("documents.json", R"("number_text": "INV-7")", R"("number_text": "")"),
       K::NoNumber, "refused: document d1: it is issued but has no number", D{{"document", "d1"}, {"status", "issued"}}},
      {"void without a number", edit("documents.json", R"("number_text": "INV-8")", R"("number_text": null)"),
       K::NoNumber, "refused: document d2: it is void but has no number", D{{"document", "d2"}, {"status", "void"}}},
      {"one document id twice", edit("documents.json", R"("id": "d1")", R"("id": "d0")"), K::IdTwice,
       "refused: document d0: documents.json holds it twice", D{{"member", "documents.json"}, {"id", "d0"}}},
      {"one payment id twice",
       edit("payments.json", "[",
            R"([{"id":"pay1","document_id":"d1","date":"2024-03-01","amount":500,"method":"bank"},)"),
       K::IdTwice, "refused: payment pay1: payments.json holds it twice", D{{"member", "payments.json"}, {"id", "pay1"}}},
      {"a number at the 64-bit maximum",
       edit("documents.json", R"("number_text": "INV-7")", R"("number_text": "INV-9223372036854775807")"),
       K::NumberBeyond,
       "refused: document d1: its number 9223372036854775807 is past " + largest +
           ", the largest the numbering can continue from",
       D{{"id", "d1"}, {"number", "9223372036854775807"}, {"bound", largest}}},
      {"a number one past the largest",
       edit("documents.json", R"("number_text": "INV-7")", R"("number_text": "INV-9223372036854775806")"),
       K::NumberBeyond,
       "refused: document d1: its number 9223372036854775806 is past " + largest +
           ", the largest the numbering can continue from",
       D{{"id", "d1"}, {"number", "9223372036854775806"}, {"bound", largest}}},
      {"a next number at the 64-bit maximum",
       edit("types.json", R"("next_number": 7)", R"("next_number": 9223372036854775807)"), K::NumberBeyond,
       "refused: document type tinv: its next number 9223372036854775807 is past 9223372036854775806, the largest "
       "the numbering can continue from",
       D{{"id", "tinv"}, {"number", "9223372036854775807"}, {"bound", "9223372036854775806"}}},
  };
  const std::vector<std::string> before = testing::all_rows(target_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CraftEntry> entries = exported_entries_;
    c.craft(entries);
    const fs::path pack = dir_.path() / "crafted.cvpack";
    testing::craft_zip(pack, entries);
    auto inspected = inspect_pack(target_, platform::real_files(), pack);
    auto applied = apply_import(target_, platform::real_files(), docs_, pack, {});
    ASSERT_FALSE(inspected);
    ASSERT_FALSE(applied);
    for (const ImportError& e : {inspected.error(), applied.error()}) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.text(), c.error);
      EXPECT_EQ(e.detail(), c.detail);
    }
    EXPECT_EQ(testing::all_rows(target_), before);
    EXPECT_EQ(files_under_docs(), 0u);
  }
  // The largest number that still leaves the numbering a number to give
  // comes in, and the type goes on past it.
  std::vector<CraftEntry> entries = exported_entries_;
  edit("documents.json", R"("number_text": "INV-8")", R"("number_text": "INV-)" + largest + "\"")(entries);
  const fs::path pack = dir_.path() / "largest.cvpack";
  testing::craft_zip(pack, entries);
  Connection fresh = open_memory_database(clock_).value();
  ASSERT_TRUE(apply_import(fresh, platform::real_files(), docs_, pack, {}));
  EXPECT_EQ(testing::int_of(fresh, "SELECT next_number FROM doc_types WHERE id = 'tinv'"),
            std::numeric_limits<std::int64_t>::max() - 1);
}

// A pack is what it says and its PDFs belong to their documents: into an
// empty database, where every document of the pack is new, inspection and
// import refuse alike, naming the record, and store nothing.
TEST_F(PackTrust, APackWhoseRecordsDoNotHoldTogetherIsRefusedAlike) {
  const auto pdf_of_d1 = [](std::string bytes) {
    return [bytes](std::vector<CraftEntry>& entries) {
      for (CraftEntry& e : entries) {
        if (e.name == "pdfs/d1.pdf") e.bytes = bytes;
      }
    };
  };
  struct Case {
    std::string name;
    std::function<void(std::vector<CraftEntry>&)> craft;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an issued document without its PDF",
       [](std::vector<CraftEntry>& entries) {
         std::erase_if(entries, [](const CraftEntry& e) { return e.name == "pdfs/d1.pdf"; });
       },
       "refused: document d1: the pack holds no PDF of it"},
      {"a PDF cut short", pdf_of_d1("%PDF-1.7\n1 0 obj\n"), "refused: document d1: its PDF is not complete"},
      // INV-8 is d2's number.
      {"a PDF that is another document's", pdf_of_d1("%PDF-1.7\n(quorvane-ref:p1:494e562d38)\n%%EOF\n"),
       "refused: document d1: its PDF carries the check reference of another document"},
      {"a party link of no document of the pack",
       edit("document_parties.json", R"("document_id": "d1")", R"("document_id": "d7")"),
       "refused: document_parties.json names document d7, which the pack does not carry"},
      {"totals of no document of the pack",
       edit("document_totals.json", R"("document_id": "d1")", R"("document_id": "d7")"),
       "refused: document_totals.json names document d7, which the pack does not carry"},
      {"a scope naming a profile the pack does not carry", edit("manifest.json", R"("p1")", R"("p1", "p2")"),
       "refused: the manifest's scope names profile p2, which profiles.json does not carry"},
      {"a profile outside the scope", edit("manifest.json", R"("p1")", R"("p3")"),
       "refused: the manifest's scope names profile p3, which profiles.json does not carry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection fresh = open_memory_database(clock_).value();
    const std::vector<std::string> before = testing::all_rows(fresh);
    std::vector<CraftEntry> entries = exported_entries_;
    c.craft(entries);
    const fs::path pack = dir_.path() / "crafted.cvpack";
    testing::craft_zip(pack, entries);
    auto inspected = inspect_pack(fresh, platform::real_files(), pack);
    EXPECT_FALSE(fresh.in_transaction());
    auto applied = apply_import(fresh, platform::real_files(), docs_, pack, {});
    EXPECT_EQ(inspected ? "ok" : inspected.error().text(), c.error);
    EXPECT_EQ(applied ? "ok" : applied.error().text(), c.error);
    EXPECT_EQ(testing::all_rows(fresh), before);
    EXPECT_EQ(files_under_docs(), 0u);
  }
  // An image the import would store but cannot decode: both name it.
  std::vector<CraftEntry> entries = exported_entries_;
  for (CraftEntry& e : entries) {
    if (e.name.starts_with("assets/")) e.bytes = "not an image";
  }
  const fs::path pack = dir_.path() / "bad-image.cvpack";
  testing::craft_zip(pack, entries);
  Connection fresh = open_memory_database(clock_).value();
  auto inspected = inspect_pack(fresh, platform::real_files(), pack);
  auto applied = apply_import(fresh, platform::real_files(), docs_, pack, {});
  ASSERT_FALSE(inspected);
  ASSERT_FALSE(applied);
  EXPECT_EQ(inspected.error().text(), applied.error().text());
  EXPECT_TRUE(inspected.error().text().starts_with("image a-")) << inspected.error().text();
}

TEST_F(PackTrust, ImportedDocumentsGetTheirNumberBackFromTheirNumberText) {
  Connection fresh = open_memory_database(clock_).value();
  std::vector<CraftEntry> entries = exported_entries_;
  edit("documents.json", R"("number_text": "INV-8")", R"("number_text": "INV-8b")")(entries);
  const fs::path pack = dir_.path() / "numbers.cvpack";
  testing::craft_zip(pack, entries);
  auto applied = apply_import(fresh, platform::real_files(), docs_, pack, {});
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(testing::rows_of(fresh, "SELECT id, number FROM documents ORDER BY id"),
            (std::vector<std::string>{"d0|NULL", "d1|7", "d2|NULL"}));

  struct Case {
    std::string_view text, prefix;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {"INV-7", "INV-", 7},
      {"INV-0042", "INV-", 42},
      {"2026/0042", "2026/", 42},
      {"42", "", 42},
      {"INV-", "INV-", std::nullopt},
      {"INV-7b", "INV-", std::nullopt},
      {"INV--7", "INV-", std::nullopt},
      {"X-7", "INV-", std::nullopt},
      {"INV-9223372036854775807", "INV-", 9223372036854775807},
      {"INV-9223372036854775808", "INV-", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(number_of_text(c.text, c.prefix), c.number) << c.text;
}

// Counts the bytes read from the file under the reader.
class CountingReader final : public platform::FileReader {
 public:
  CountingReader(std::unique_ptr<platform::FileReader> inner, std::uint64_t& read) : inner_(std::move(inner)), read_(read) {}
  std::uint64_t size() const override { return inner_->size(); }
  platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    auto n = inner_->read_at(offset, out);
    if (n) read_ += *n;
    return n;
  }

 private:
  std::unique_ptr<platform::FileReader> inner_;
  std::uint64_t& read_;
};

TEST_F(PackTrust, APackOverTheCapsIsRefusedFromItsDirectoryWithoutInflating) {
  struct Case {
    std::string name;
    std::vector<CraftEntry> entries;
    std::string error;
  };
  // Caps of 64 MiB: their zeros deflate to about 64 KB.
  const std::uint64_t cap = 64 << 20;
  const pack::PackLimits limits{.list_bytes = cap, .file_bytes = cap};
  const std::vector<Case> cases = {
      {"one member over its cap",
       {{.name = "documents.json", .zeros = cap + 1}, {.name = "manifest.json", .bytes = testing::manifest_json()}},
       "refused: documents.json is over the 67108864-byte per-entry cap"},
      {"an image over its cap",
       {{.name = "manifest.json", .bytes = testing::manifest_json()}, {.name = "assets/a.png", .zeros = cap + 1}},
       "refused: assets/a.png is over the 67108864-byte per-entry cap"},
      {"an image within its cap past the inflation ratio",
       {{.name = "manifest.json", .bytes = testing::manifest_json()}, {.name = "assets/a.png", .zeros = cap}},
       "refused: assets/a.png would inflate over 200 times its compressed size, the inflation cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pack = dir_.path() / "big.cvpack";
    testing::craft_zip(pack, c.entries);
    std::uint64_t read = 0;
    auto opened = platform::real_files().open_reader(pack);
    ASSERT_TRUE(opened && *opened);
    const std::uint64_t file_size = (*opened)->size();
    auto r = read_pack_file(std::make_unique<CountingReader>(std::move(*opened), read), limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
    // Inflating the member would read all of its ~64 KB of deflated
    // zeros; the refusal reads the directory at the end of the file.
    EXPECT_LT(read, file_size / 4) << read << " of " << file_size;
  }
}

// documents.json and payments.json are read from the file again when they
// are used: a file changed on disk after it was read and checked (here the
// same archive with one record edited, the same length) is refused, by the
// import and by an inspection that reads the member again, and nothing of
// it stays written. The edited payment now names a void document: the
// change is what is refused, not the fault the new bytes hold.
TEST_F(PackTrust, APackChangedOnDiskAfterItsReadIsRefusedAndChangesNothing) {
  struct Case {
    std::string member;
    std::string from;
    std::string to;
    bool inspection_reads_again;
  };
  const std::vector<Case> cases = {
      {"documents.json", R"("profile_id": "p1")", R"("profile_id": "p2")", false},
      {"payments.json", R"("document_id": "d1")", R"("document_id": "d2")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    std::vector<CraftEntry> entries = exported_entries_;
    for (CraftEntry& e : entries) e.method = ZIP_CM_STORE;
    const fs::path pack = dir_.path() / "changing.cvpack";
    const fs::path later = dir_.path() / "later.cvpack";
    const fs::path original = dir_.path() / "original.cvpack";
    for (const fs::path& p : {pack, later, original}) fs::remove(p);
    fs::remove_all(docs_);
    testing::craft_zip(pack, entries);
    edit(c.member, c.from, c.to)(entries);
    testing::craft_zip(later, entries);
    ASSERT_EQ(fs::file_size(pack), fs::file_size(later));

    Connection fresh = open_memory_database(clock_).value();
    const std::vector<std::string> before = testing::all_rows(fresh);
    auto prepared = prepare_import(platform::real_files(), pack);
    ASSERT_TRUE(prepared) << prepared.error().text();
    // Rewritten in place, as another program would: the reader's open file
    // sees the new bytes.
    const auto rewrite = [&](const fs::path& from) {
      std::ifstream in(from, std::ios::binary);
      std::ofstream out(pack, std::ios::binary | std::ios::in | std::ios::out);
      out << in.rdbuf();
    };
    fs::copy_file(pack, original);
    rewrite(later);
    const std::string changed = "refused: \"" + c.member + "\" changed while the pack was read";
    auto applied = apply_prepared_import(fresh, platform::real_files(), docs_, *prepared, {});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().text(), changed);
    if (c.inspection_reads_again) {
      auto inspected = inspect_prepared_pack(fresh, *prepared);
      ASSERT_FALSE(inspected);
      EXPECT_EQ(inspected.error().text(), changed);
    }
    EXPECT_EQ(testing::all_rows(fresh), before);
    EXPECT_EQ(files_under_docs(), 0u);

    // Put back as it was read, the same prepared pack imports.
    rewrite(original);
    EXPECT_TRUE(inspect_prepared_pack(fresh, *prepared));
    auto again = apply_prepared_import(fresh, platform::real_files(), docs_, *prepared, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->documents_inserted, 3u);
    EXPECT_EQ(again->payments_inserted, 1u);
  }
}

// documents.json is read in pieces as it is inflated; whatever it holds,
// the read answers as the whole list's read of the same bytes: the same
// documents in order, or the same error. The long lists span many pieces,
// with their faults far from the start.
TEST_F(PackTrust, DocumentsReadInPiecesAnswerAsTheWholeList) {
  std::string list;
  for (const CraftEntry& e : exported_entries_) {
    if (e.name == "documents.json") list = e.bytes;
  }
  ASSERT_TRUE(list.size() > 2 && list.front() == '[' && list.back() == ']');
  const std::string inner = list.substr(1, list.size() - 2);
  std::string long_list = "[";
  while (long_list.size() < 3 * 256 * 1024) long_list += inner + ",";
  long_list += inner + "]";
  const auto replace_last = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::vector<std::string> members = {
      list,
      long_list,
      long_list.substr(0, long_list.size() / 2),
      replace_last(long_list, R"("profile_id": "p1")", R"("profile_id": 1)"),
      replace_last(long_list, "},", "}"),
      long_list + " x",
      "[]",
      "{}",
      "[" + std::string(200, '[') + std::string(200, ']') + "]",
  };
  for (const std::string& member : members) {
    SCOPED_TRACE(member.size());
    std::vector<CraftEntry> entries = exported_entries_;
    for (CraftEntry& e : entries) {
      if (e.name == "documents.json") e.bytes = member;
    }
    const fs::path pack = dir_.path() / "documents.cvpack";
    testing::craft_zip(pack, entries);
    auto read = read_pack(platform::real_files(), pack);
    auto whole = json::from_json_text<std::vector<Document>>(member);
    ASSERT_EQ(bool(read), bool(whole)) << (read ? whole.error().message : read.error().text());
    if (!whole) {
      EXPECT_EQ(read.error().text(), whole.error().message);
      continue;
    }
    std::vector<std::string> ids;
    ASSERT_TRUE(for_each_pack_document(*read, [&](Document&& d) -> ImportResult<void> {
      ids.push_back(d.id);
      return {};
    }));
    ASSERT_EQ(ids.size(), whole->size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], (*whole)[i].id);
  }
}

}  // namespace
}  // namespace quorvane
