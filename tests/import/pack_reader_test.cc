// Reading packs that come from outside: names that reach out of a folder,
// members that lie about their size, methods and encryption we do not read,
// damaged archives and paths that are no regular file all give one clear
// error, and nothing unrecognised is ever decompressed.

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/pack_format.h"
#include "import/pack_index.h"
#include "import/pack_read_fixture.h"
#include "import/pack_reader.h"
#include "import/zip_craft.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::CraftEntry;
using testing::craft_zip;
using testing::manifest_json;

using PackReader = testing::PackReadTest;

// A link held as the place of the document it names reads back, sorts and
// is found as that document's id, equal to the same links held by id; the
// fields shared among records stay right in a copy that outlives the
// original and in records added to it later.
TEST(PackedRecords, ReferringKeysAndSharedFieldsReadAsTheTextsTheyStandFor) {
  auto documents = std::make_shared<PackedRecords>();
  documents->add("d2", "x");
  documents->add("d1", "y");
  documents->index();
  PackedRecords by_place;
  by_place.refer_to(documents);
  by_place.share_fields();
  by_place.add_referring(0, "c1");
  by_place.add("unknown", "c2");
  by_place.add_referring(1, "c1");
  PackedRecords by_id;
  by_id.add("d2", "c1");
  by_id.add("unknown", "c2");
  by_id.add("d1", "c1");
  EXPECT_EQ(by_place, by_id);
  by_place.index();
  EXPECT_EQ(by_place.key(2).view(), "d1");
  EXPECT_EQ(by_place.find("d1"), std::optional<std::size_t>(2));
  EXPECT_EQ(by_place.find("unknown"), std::optional<std::size_t>(1));
  EXPECT_EQ(by_place.fields_of("d2"), std::optional<std::string_view>("c1"));
  EXPECT_EQ(by_place.find("d3"), std::nullopt);

  auto copy = std::make_unique<PackedRecords>(by_place);
  by_place.clear();
  documents.reset();
  copy->add("d3", "c2");
  copy->add("d4", "c3");
  copy->index();
  EXPECT_EQ(copy->fields_of("d1"), std::optional<std::string_view>("c1"));
  EXPECT_EQ(copy->fields_of("d3"), std::optional<std::string_view>("c2"));
  EXPECT_EQ(copy->fields_of("d4"), std::optional<std::string_view>("c3"));
}

// A book's records run over many pieces of the buffer that holds them: each
// reads back, sorts and is found wherever its piece ends, a long record
// among them too, keys held as UUIDs among keys held as text.
TEST(PackedRecords, RecordsOverManyPiecesReadBackAndAreFound) {
  PackedRecords records;
  constexpr int kRecords = 150'000;
  const auto key = [](int i) {
    const std::string n = std::to_string(100'000'000'000 + i * 7919 % kRecords);
    std::string k = i % 3 == 2 ? "document-" : "0";
    k += i % 3 == 2 ? n + std::string(static_cast<std::size_t>(i % 23), 'k') : n.substr(0, 7) + "-0000-4000-8000-" + n;
    if (i % 3 == 1) k += 'x';
    return k;
  };
  const auto fields = [](int i) { return i == 77'777 ? std::string(3 << 20, 'f') : std::to_string(i); };
  for (int i = 0; i < kRecords; ++i) records.add(key(i), fields(i));
  records.shrink_to_fit();
  records.index();
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_EQ(records.key(static_cast<std::size_t>(i)).view(), key(i)) << i;
    ASSERT_EQ(records.fields_of(key(i)), std::optional<std::string_view>(fields(i))) << i;
  }
  EXPECT_EQ(records.find("document-"), std::nullopt);
  EXPECT_EQ(records.find("01000000-0000-4000-8000-100000000001"), std::nullopt);
  // In key order, whichever way each is held.
  std::vector<std::string> sorted;
  for (int i = 0; i < kRecords; ++i) sorted.push_back(key(i));
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> by_key;
  for (const std::string& k : sorted) by_key.push_back(*records.find(k));
  for (std::size_t i = 0; i < by_key.size(); ++i) ASSERT_EQ(records.key(by_key[i]).view(), sorted[i]);
  PackedRecords copy = records;
  EXPECT_EQ(copy, records);
}

TEST_F(PackReader, RefusesEveryUnsafeNameBeforeReadingAnything) {
  for (const char* name : {"/x", "\\x", "C:x", "c:", "x:y", "../x", "a/../b", "a\\..\\b", "a/.."}) {
    // The manifest is damaged: the name is refused before any member is read.
    EXPECT_EQ(read({{.name = "manifest.json", .bytes = "not json"}, {.name = name, .bytes = "x"}}),
              "refused: unsafe entry name " + quote_for_message(name))
        << name;
  }
  EXPECT_EQ(quote_for_message("a\\..\\b"), R"("a\\..\\b")");
  EXPECT_EQ(quote_for_message("a\"\t\n\r\x01\xe2\x80\xae"), R"("a\"\t\n\r\u{1}\u{202e}")");
  for (const char* name : {"..x", "a..b", "./notes.txt", "1:y", "dir/c:x", "dir/"}) {
    EXPECT_EQ(read({{.name = "manifest.json", .bytes = manifest_json()}, {.name = name, .bytes = "x"}}), "ok")
        << name;
  }
}

TEST_F(PackReader, AnswersOneErrorForEachBadPack) {
  struct Case {
    std::string what;
    std::vector<CraftEntry> entries;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no manifest", {{.name = "Manifest.json", .bytes = manifest_json()},
                       {.name = "sub/manifest.json", .bytes = manifest_json()}},
       "refused: no manifest.json in this file"},
      {"other product", {{.name = "manifest.json", .bytes = manifest_json(1, "pack", "com.example")}},
       "refused: this file is from a different product (com.example)"},
      {"newer format", {{.name = "manifest.json", .bytes = manifest_json(2)}},
       "refused: this file's format (2) is newer than this build understands"},
      {"a parse failure wins over the product",
       {{.name = "manifest.json", .bytes = manifest_json(1, "pack", "com.example")},
        {.name = "profiles.json", .bytes = "{}"}},
       "invalid type: map, expected a sequence at line 1 column 0"},
      {"negative format", {{.name = "manifest.json", .bytes = manifest_json(-1)}}, ""},
      {"trailing characters", {{.name = "manifest.json", .bytes = manifest_json() + " x"}}, ""},
      {"encrypted member", {{.name = "manifest.json", .bytes = manifest_json()},
                            {.name = "notes.txt", .bytes = "secret", .encrypted = true}},
       "unsupported Zip archive: notes.txt is encrypted"},
      {"bzip2 member", {{.name = "manifest.json", .bytes = manifest_json()},
                        {.name = "notes.txt", .bytes = "text", .method = ZIP_CM_BZIP2}},
       "compression method not supported: method 12 of notes.txt"},
  };
  for (const Case& c : cases) {
    const std::string got = read(c.entries);
    if (c.error.empty()) {
      EXPECT_NE(got, "ok") << c.what;
      EXPECT_NE(got.find(" at line 1 column"), std::string::npos) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, c.error) << c.what;
    }
  }
  const std::string missing = read({{.name = "manifest.json", .bytes = R"({"product":"x"})"}});
  EXPECT_NE(missing.find("missing field `format`"), std::string::npos) << missing;
  EXPECT_EQ(read({{.name = "manifest.json", .bytes = manifest_json() + " \n\t\r"}}), "ok");
  // A repacking tool's "./" names the member itself; with the plain name
  // too it is one member twice.
  EXPECT_EQ(read({{.name = "./manifest.json", .bytes = manifest_json()}, {.name = "././profiles.json", .bytes = "[]"}}),
            "ok");
  EXPECT_EQ(read({{.name = "./manifest.json", .bytes = manifest_json()}, {.name = "manifest.json", .bytes = manifest_json()}}),
            R"(refused: two members are named "manifest.json")");
}

TEST_F(PackReader, RefusesDamagedArchivesAndPathsThatAreNoRegularFile) {
  craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json()}});
  const auto size = fs::file_size(path_);
  fs::resize_file(path_, size - 10);
  const std::string truncated = outcome(read_pack(platform::real_files(), path_));
  EXPECT_TRUE(truncated.starts_with("invalid Zip archive: ")) << truncated;

  std::ofstream(dir_.path() / "text.cvpack") << "just some text";
  EXPECT_EQ(outcome(read_pack(platform::real_files(), dir_.path() / "text.cvpack")),
            "invalid Zip archive: Not a zip archive");

  const fs::path fifo = dir_.path() / "fifo.cvpack";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fifo, fs::path("/dev/zero"), dir_.path()}) {
    EXPECT_EQ(outcome(read_pack(platform::real_files(), p)), "not a regular file") << p;
  }
  EXPECT_EQ(outcome(read_pack(platform::real_files(), dir_.path() / "none.cvpack")),
            "No such file or directory (os error 2)");
}

TEST_F(PackReader, KeysImagesAndPdfsByTheirNames) {
  craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json(1, "setup")},
                    {.name = "check_codes.json", .bytes = R"([{"profile_id":"p","secret_hex":"ab"}])"},
                    {.name = "assets/logo.png", .bytes = "1"},
                    {.name = "assets/a.b.png", .bytes = "2"},
                    {.name = "assets/x", .bytes = "3"},
                    {.name = "assets/.png", .bytes = "4"},
                    {.name = "pdfs/d1.pdf", .bytes = "%PDF-5"},
                    {.name = "pdfs/d1.PDF", .bytes = "%PDF-6"},
                    {.name = "pdfs/.pdf", .bytes = "%PDF-7"},
                    {.name = "dir/", .bytes = ""}});
  auto r = read_pack(platform::real_files(), path_);
  ASSERT_TRUE(r) << r.error().text();
  std::vector<std::string> keys;
  for (const auto& [k, e] : r->assets) keys.push_back("a:" + k);
  for (const auto& [k, e] : r->pdfs) keys.push_back("p:" + k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a:", "a:a.b", "a:logo", "a:x", "p:", "p:d1", "p:d1.PDF"}));
  auto bytes = read_pack_member(*r, r->pdfs.at("d1.PDF"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '6'}));
  // A setup pack never brings check-code secrets.
  EXPECT_TRUE(r->check_codes.empty());
}

// Which of two members with one name a zip tool shows is its own choice, so
// neither counts: the pack is refused.
TEST_F(PackReader, TwoMembersWithOneNameAreRefused) {
  craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json(1, "first")},
                    {.name = "manifest.jsoX", .bytes = manifest_json(1, "pack")},
                    {.name = "check_codes.json", .bytes = R"([{"profile_id":"p","secret_hex":"ab"}])"}});
  testing::patch_file(path_, "manifest.jsoX", "manifest.json");
  EXPECT_EQ(outcome(read_pack(platform::real_files(), path_)), R"(refused: two members are named "manifest.json")");
}

// Each cap at its edge, with caps small enough to craft: the refusal comes
// from the sizes the directory declares, before anything is inflated.
TEST_F(PackReader, EachCapRefusesOneByteOverItsEdge) {
  const pack::PackLimits limits{.entries = 6,
                                .list_bytes = 65'536,
                                .file_bytes = 32'768,
                                .total_bytes = 131'072,
                                .inflation_ratio = 200,
                                .ratio_floor = 4'096,
                                .record_bytes = 16'384};
  const std::string manifest = manifest_json();
  // A JSON list of `n` bytes: "[]" padded with spaces.
  const auto list = [](std::uint64_t n) {
    std::string text(n, ' ');
    text.front() = '[';
    text.back() = ']';
    return text;
  };
  const auto stored = [](std::string name, std::uint64_t zeros) {
    return CraftEntry{.name = std::move(name), .zeros = zeros, .method = ZIP_CM_STORE};
  };
  const auto stored_bytes = [](std::string name, std::string bytes) {
    return CraftEntry{.name = std::move(name), .bytes = std::move(bytes), .method = ZIP_CM_STORE};
  };
  // Digits deflate to about a third: far within the ratio.
  std::string digits = "[";
  for (int i = 0; digits.size() < 30'000; ++i) digits += std::to_string(i * 7919 % 100'003) + ",";
  digits += "0]";
  const CraftEntry the_manifest{.name = "manifest.json", .bytes = manifest};
  const std::uint64_t rest = limits.total_bytes - manifest.size() - 65'536 - 32'768;
  struct Case {
    std::string what;
    std::vector<CraftEntry> entries;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"documents.json at its cap", {the_manifest, stored_bytes("documents.json", list(65'536))}, "ok"},
      {"documents.json over its cap", {the_manifest, stored_bytes("documents.json", list(65'537))},
       "refused: documents.json is over the 65536-byte per-entry cap"},
      // Read whole only to say what is wrong, which a large one is not.
      {"documents.json past the cap of a file that does not read",
       {the_manifest, stored_bytes("documents.json", std::string(40'000, ' ') + "x")},
       R"(refused: "documents.json" is not a list of documents this build reads)"},
      // The other lists are held whole as they are read: the cap of one file.
      {"another list over the cap of a file", {the_manifest, stored_bytes("parties.json", list(32'769))},
       "refused: parties.json is over the 32768-byte per-entry cap"},
      {"an image at its cap", {the_manifest, stored("assets/a.png", 32'768)}, "ok"},
      {"an image over its cap", {the_manifest, stored("assets/a.png", 32'769)},
       "refused: assets/a.png is over the 32768-byte per-entry cap"},
      {"all members at the total cap",
       {the_manifest, stored_bytes("documents.json", list(65'536)), stored("assets/a.png", 32'768),
        stored("assets/b.png", rest)},
       "ok"},
      {"one byte over the total cap",
       {the_manifest, stored_bytes("documents.json", list(65'536)), stored("assets/a.png", 32'768),
        stored("assets/b.png", rest + 1)},
       "refused: this file is over the 131072-byte total cap"},
      {"entries at the cap",
       {the_manifest, stored("a", 1), stored("b", 1), stored("c", 1), stored("d", 1), stored("e", 1)}, "ok"},
      {"one entry over the cap",
       {the_manifest, stored("a", 1), stored("b", 1), stored("c", 1), stored("d", 1), stored("e", 1),
        stored("f", 1)},
       "refused: 7 entries is over the 6-entry cap"},
      {"deflated text within the ratio", {the_manifest, {.name = "assets/d.png", .bytes = digits}}, "ok"},
      {"deflated zeros past the ratio", {the_manifest, {.name = "assets/z.png", .zeros = 32'768}},
       "refused: assets/z.png would inflate over 200 times its compressed size, the inflation cap"},
      {"a small member is not held to the ratio", {the_manifest, {.name = "assets/z.png", .zeros = 4'096}}, "ok"},
      // Unrecognised members cost nothing and are never inflated.
      {"an unrecognised member past every cap", {the_manifest, {.name = "notes/big.bin", .zeros = 200'000}}, "ok"},
  };
  for (const Case& c : cases) {
    craft_zip(path_, c.entries);
    EXPECT_EQ(outcome(read_pack(platform::real_files(), path_, limits)), c.error) << c.what;
  }

  // The inflation bound is "at most": a member held whole of exactly 200
  // times its compressed size is read. A list read in pieces (a record at a
  // time) is held to the total cap and its record cap instead, however far
  // it deflates; read whole, as one that does not read in pieces is, it is
  // held to the bound again.
  const auto padded = [](std::string name, std::uint64_t zeros, std::uint64_t compressed) {
    return CraftEntry{.name = std::move(name), .zeros = zeros, .padded_to = compressed};
  };
  const auto deflated = [](std::string name, std::string bytes) {
    return CraftEntry{.name = std::move(name), .bytes = std::move(bytes)};
  };
  // A list of one text of `chars` letters.
  const auto one_text = [](std::size_t chars) {
    std::string text = "[\"";
    text.append(chars, 'a');
    text += "\"]";
    return text;
  };
  const std::vector<Case> ratios = {
      {"an image of exactly 200 times its compressed size", {the_manifest, padded("assets/z.png", 20'000, 100)}, "ok"},
      {"an image one byte past 200 times", {the_manifest, padded("assets/z.png", 20'001, 100)},
       "refused: assets/z.png would inflate over 200 times its compressed size, the inflation cap"},
      {"a short list past the ratio", {the_manifest, deflated("parties.json", list(30'000))},
       "refused: parties.json would inflate over 200 times its compressed size, the inflation cap"},
      {"documents.json past the ratio", {the_manifest, deflated("documents.json", list(60'000))}, "ok"},
      {"payments.json past the ratio", {the_manifest, deflated("payments.json", list(30'000))}, "ok"},
      {"a link list past the ratio", {the_manifest, deflated("document_totals.json", list(30'000))}, "ok"},
      {"documents.json past the ratio read whole",
       {the_manifest, deflated("documents.json", "[" + std::string(30'000, ' ') + "x]")},
       "refused: documents.json would inflate over 200 times its compressed size, the inflation cap"},
      {"a record over the record cap",
       {the_manifest, deflated("documents.json", one_text(16'383))},
       "refused: documents.json holds a record over the 16384-byte record cap"},
  };
  for (const Case& c : ratios) {
    testing::craft_zip_by_hand(path_, c.entries);
    EXPECT_EQ(outcome(read_pack(platform::real_files(), path_, limits)), c.error) << c.what;
  }
  // A record whose text spans pieces is held to its cap: a payment of
  // exactly 16384 bytes is read, one byte more is refused.
  pack::PackLimits wide = limits;
  wide.file_bytes = wide.list_bytes = 1 << 20;
  wide.total_bytes = 4 << 20;
  const auto payment_of = [](std::size_t bytes) {
    const std::string head = R"({"id":"p","document_id":"d","date":"2024-01-01","amount":1,"method":")";
    std::string list = "[";
    list.append(kPackListPiece - 10, ' ');
    list += head;
    list.append(bytes - head.size() - 2, 'a');
    list += "\"}]";
    return list;
  };
  testing::craft_zip_by_hand(path_, {the_manifest, deflated("payments.json", payment_of(16'384))});
  EXPECT_EQ(outcome(read_pack(platform::real_files(), path_, wide)), "ok");
  testing::craft_zip_by_hand(path_, {the_manifest, deflated("payments.json", payment_of(16'385))});
  EXPECT_EQ(outcome(read_pack(platform::real_files(), path_, wide)),
            "refused: payments.json holds a record over the 16384-byte record cap");
}

// A member whose directory declares less than it holds is read no further
// than the declared size and one byte, and refused.
TEST_F(PackReader, AMemberHoldingMoreThanItDeclaresIsRefusedAfterOneByteMore) {
  // 0x00012345 bytes, declared as 0x00002345 in both headers.
  std::string list(0x12345, ' ');
  list.front() = '[';
  list.back() = ']';
  craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json()}, {.name = "parties.json", .bytes = list}});
  testing::patch_file(path_, std::string("\x45\x23\x01\x00", 4), std::string("\x45\x23\x00\x00", 4));
  EXPECT_EQ(outcome(read_pack(platform::real_files(), path_)),
            R"(refused: "parties.json" holds more than its directory declares)");
}

}  // namespace
}  // namespace quorvane
