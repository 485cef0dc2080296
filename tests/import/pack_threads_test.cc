// A pack is read on several threads: the briefs of documents.json are made
// on threads of their own while the list is inflated, and the PDFs are read
// on others meanwhile. A list of many batches must keep exactly what a
// reading one document at a time keeps, a late fault must be refused
// exactly as that reading refuses it, though later documents were already
// in flight, and each PDF keeps the facts of its own bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/pack_briefs.h"
#include "import/pack_format.h"
#include "import/pack_read_fixture.h"
#include "import/pack_reader.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "json/each.h"
#include "json/json.h"

namespace quorvane {
namespace {

using testing::CraftEntry;
using testing::craft_zip;
using testing::manifest_json;

using PackBriefs = testing::PackReadTest;
using PackPdfs = testing::PackReadTest;

constexpr std::size_t kDocuments = 600;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A document's text as the list carries it: each differs in its id, number,
// status, date and gross, so that briefs out of order or of another document show.
std::string document_text(std::size_t i) {
  Document doc = testing::seed_document("d" + std::to_string(i), i % 3 == 0 ? "draft" : "issued",
                                        "INV-" + std::to_string(1000 + i));
  doc.issue_date = std::to_string(2000 + i % 30) + "-02-01";
  doc.reference = "ref " + std::to_string(i);
  doc.lines.at(0).qty = 100 + static_cast<std::int64_t>(i);
  // Long enough that a few hundred make several batches.
  doc.notes = std::string(1'600 + i % 7, static_cast<char>('a' + i % 26));
  PackDocument packed{std::move(doc), std::nullopt, std::nullopt};
  if (i % 5 == 0) packed.edited_at = static_cast<std::int64_t>(i);
  return json::to_pretty_json(packed);
}

// documents.json of kDocuments documents, the i-th text given by `text`.
template <class F>
std::string documents_list(F&& text) {
  std::string list = "[\n";
  for (std::size_t i = 0; i < kDocuments; ++i) list += (i ? ",\n" : "") + text(i);
  return list + "\n]";
}

// The briefs a reading one document at a time makes of `list`.
std::vector<PackDocumentBrief> one_by_one(const std::string& list) {
  std::vector<PackDocumentBrief> briefs;
  bool stopped = false;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  EXPECT_TRUE(json::for_each_json_list_element<PackDocument>(bytes,
                                                             [&](PackDocument&& d, json::ElementText at) {
                                                               briefs.push_back(pack_document_brief(d));
                                                               briefs.back().text = at;
                                                               return true;
                                                             },
                                                             stopped));
  return briefs;
}

TEST_F(PackBriefs, AListOfManyBatchesKeepsTheBriefsOfAReadingOneByOne) {
  const std::string list = documents_list(document_text);
  // Several batches in flight at once, more than the bound allows.
  ASSERT_GT(list.size(), (kBriefBatchesInFlight + 2) * kBriefBatchBytes);
  const std::vector<PackDocumentBrief> expected = one_by_one(list);
  ASSERT_EQ(expected.size(), kDocuments);
  for (const std::int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
    craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json()},
                      {.name = "documents.json", .bytes = list, .method = method}});
    auto read = read_pack(platform::real_files(), path_);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->documents.size(), kDocuments) << method;
    for (std::size_t i = 0; i < kDocuments; ++i) ASSERT_EQ(read->documents[i], expected[i]) << method << " " << i;
  }
}

// The refusal a reading of the whole list gives `list`, which must name a
// document that does not decode.
std::string whole_read_error(const std::string& list) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  const auto whole = json::from_json_bytes<std::vector<PackDocument>>(bytes);
  EXPECT_FALSE(whole);
  if (whole) return "ok";
  const std::string error = ImportError::json(whole.error()).text();
  EXPECT_NE(error.find("unknown variant `bogus-"), std::string::npos) << error;
  return error;
}

TEST_F(PackBriefs, ALateFaultIsRefusedAsAReadingOneByOneRefusesIt) {
  constexpr std::size_t kBad = 450;   // after many good ones
  constexpr std::size_t kLate = 590;  // later still, found before the bad one is decoded
  // In the last batch, which is decoded only once the member has been
  // inflated to its end and its checksum tested.
  constexpr std::size_t kLast = kDocuments - 2;
  // The list with a document that does not decode at `bad`, and at kLate
  // (when not 0) `late`'s text for its reference.
  const auto list = [](std::size_t bad, const std::string& late = "") {
    return documents_list([&](std::size_t i) {
      if (i == bad) return replaced(document_text(i), R"("status": ")", R"("status": "bogus-)");
      if (i == kLate && !late.empty()) return replaced(document_text(i), R"("ref 590")", late);
      return document_text(i);
    });
  };
  const std::string over_cap = '"' + std::string(20'000, 'x') + '"';
  const std::string bad_list = list(kBad);
  const std::string decode_error = whole_read_error(bad_list);

  pack::PackLimits small_records = pack::kLimits;
  small_records.record_bytes = 16'384;
  pack::PackLimits small_files = pack::kLimits;
  small_files.file_bytes = 100'000;
  const std::string not_a_list = R"(refused: "documents.json" is not a list of documents this build reads)";
  struct Case {
    std::string what;
    std::string list;
    pack::PackLimits limits;
    std::string error;
    bool damage = false;  // a byte of the late document changed after its CRC was taken
  };
  const std::vector<Case> cases = {
      {"a document that does not decode", bad_list, pack::kLimits, decode_error},
      {"a record over its cap after it", list(kBad, over_cap), small_records, decode_error},
      {"a record over its cap alone", list(kDocuments, over_cap), small_records,
       "refused: " + pack::record_cap_message("documents.json", small_records)},
      {"too long to be read whole for its fault", bad_list, small_files, not_a_list},
      {"a checksum that fails after it", list(kLast, R"("ZZZZZZZZ")"), small_files, not_a_list, true},
  };
  for (const Case& c : cases) {
    for (const std::int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
      if (c.damage && method == ZIP_CM_DEFLATE) continue;  // only a stored member is changed in place
      craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json()},
                        {.name = "documents.json", .bytes = c.list, .method = method}});
      if (c.damage) testing::patch_file(path_, "ZZZZZZZZ", "YYYYYYYY");
      const auto read = read_pack(platform::real_files(), path_, c.limits);
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error().text(), c.error) << c.what << " " << method;
    }
  }
  // A damaged member read whole is refused for its checksum, as before.
  craft_zip(path_, {{.name = "manifest.json", .bytes = manifest_json()},
                    {.name = "documents.json", .bytes = list(kLast, R"("ZZZZZZZZ")"), .method = ZIP_CM_STORE}});
  testing::patch_file(path_, "ZZZZZZZZ", "YYYYYYYY");
  const auto damaged = read_pack(platform::real_files(), path_);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().text(), "documents.json: CRC error");
}

// A book's PDFs are read on threads of their own, each taking a share: the
// facts found for each member are those of its own bytes, and a member that
// cannot be read is named as such, wherever it falls among the shares.
TEST_F(PackPdfs, EachOfABookHasTheFactsOfItsOwnBytes) {
  constexpr int kPdfs = 100;
  constexpr int kDamaged = 77;
  std::vector<CraftEntry> entries{{.name = "manifest.json", .bytes = manifest_json()}};
  for (int i = 0; i < kPdfs; ++i) {
    std::string pdf = "%PDF-1.4\n";
    pdf.append(static_cast<std::size_t>(100 + i), 'x');
    if (i == kDamaged) pdf += "DAMAGEME";
    if (i % 3 != 0) pdf += "\n%%EOF\n";  // every third is cut short
    std::string name = "pdfs/d";
    name.append(std::to_string(i)).append(".pdf");
    entries.push_back({.name = std::move(name), .bytes = std::move(pdf), .method = ZIP_CM_STORE});
  }
  craft_zip(path_, entries);
  testing::patch_file(path_, "DAMAGEME", "DAMAGED!");
  auto r = read_pack(platform::real_files(), path_);
  ASSERT_TRUE(r) << r.error().text();
  for (int i = 0; i < kPdfs; ++i) {
    std::string key = "d";
    key += std::to_string(i);
    const PackEntry entry = r->pdfs.at(key);
    const PdfFacts* facts = r->pdf_facts.find(entry.index);
    if (i == kDamaged) {
      EXPECT_EQ(facts, nullptr);
      ASSERT_NE(r->pdf_facts.unread(entry.index), nullptr);
      EXPECT_EQ(r->pdf_facts.unread(entry.index)->text(), "pdfs/d77.pdf: CRC error");
      continue;
    }
    ASSERT_NE(facts, nullptr) << i;
    EXPECT_TRUE(facts->begins_as_pdf) << i;
    EXPECT_EQ(facts->complete, i % 3 != 0) << i;
    EXPECT_EQ(r->pdf_facts.unread(entry.index), nullptr) << i;
  }
}

}  // namespace
}  // namespace quorvane
