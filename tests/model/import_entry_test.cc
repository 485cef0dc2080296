/*
 * Checks how the documents of an import pack are classed as new, updated, duplicate or already
 * present, and how the import report's entries are written as JSON. PackClassifier stands in for
 * the pack: it stores each document, passes the classifier its index, and answers the classifier's
 * callback from that store. Results depend on the order of calls within a test, since an earlier
 * document may have claimed the number. The JSON tests compare exact text, so member order and
 * omitted members both count.
 */
#include "model/import_entry.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A pack's documents classified one after the other, the classifier
// reading its claims back from them.
class PackClassifier {
 public:
  using OnDevice = ImportDocumentClassifier::OnDevice;
  ImportEntryStatus classify(std::string_view profile, const std::optional<std::string>& number, OnDevice on_device,
                             bool number_taken) {
    // Stored before the call, because the classifier gets an index and may read the document back
    // through the callback; the first document has index 0.
    documents_.emplace_back(std::string(profile), number);
    return classifier_.classify(static_cast<std::uint32_t>(documents_.size() - 1), profile, number, on_device,
                                number_taken);
  }
  // Shorthand where no copy is replaced: true becomes kept and false absent, so replaced can be
  // passed only through the other overload.
  ImportEntryStatus classify(std::string_view profile, const std::optional<std::string>& number, bool id_on_device,
                             bool number_taken) {
    return classify(profile, number, id_on_device ? OnDevice::kept : OnDevice::absent, number_taken);
  }
  void reserve(std::size_t claims) { classifier_.reserve(claims); }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> documents_;
  // The callback captures this, so a copied PackClassifier would go on reading the old object's
  // documents. documents_ is declared first so that it outlives the classifier that reads it.
  ImportDocumentClassifier classifier_{[this](std::uint32_t at) { return documents_.at(at); }};
};

TEST(ImportDocumentClassifier, FirstClaimOfANumberWins) {
  PackClassifier c;
  const std::optional<std::string> none;
  const std::optional<std::string> inv7 = "INV-7";
  // Numberless drafts are always new.
  EXPECT_EQ(c.classify("p", none, false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("p", none, false, false), ImportEntryStatus::new_);
  // The first document with a free number claims it for the rest of the pack.
  EXPECT_EQ(c.classify("p", inv7, false, false), ImportEntryStatus::new_);
  // number_taken is false here, so the duplicate can come only from the claim made by the call
  // before.
  EXPECT_EQ(c.classify("p", inv7, false, false), ImportEntryStatus::duplicate);
  // Another profile has its own numbers; a known id wins over a taken number.
  EXPECT_EQ(c.classify("q", inv7, false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("q", inv7, true, true), ImportEntryStatus::already_present);
  // Taken on the device: a duplicate, which claims nothing further.
  EXPECT_EQ(c.classify("r", inv7, false, true), ImportEntryStatus::duplicate);
  // Had the refused document before it claimed INV-7 for r, this would be a duplicate.
  EXPECT_EQ(c.classify("r", inv7, false, false), ImportEntryStatus::new_);
}

// A copy that replaces this device's is stored as a new document is: it
// claims its number, and is a duplicate where the number is taken.
TEST(ImportDocumentClassifier, AReplacingCopyClaimsItsNumberAsANewOne) {
  using OnDevice = ImportDocumentClassifier::OnDevice;
  PackClassifier c;
  const std::optional<std::string> inv1 = "INV-1";
  EXPECT_EQ(c.classify("p", std::nullopt, OnDevice::replaced, false), ImportEntryStatus::updated);
  EXPECT_EQ(c.classify("p", inv1, OnDevice::replaced, false), ImportEntryStatus::updated);
  EXPECT_EQ(c.classify("p", inv1, OnDevice::absent, false), ImportEntryStatus::duplicate);
  EXPECT_EQ(c.classify("p", inv1, OnDevice::replaced, false), ImportEntryStatus::duplicate);
  // Nothing in the pack has claimed INV-1 under q, so this duplicate comes from number_taken
  // alone. The next call differs only in kept, which is decided ahead of the number.
  EXPECT_EQ(c.classify("q", inv1, OnDevice::replaced, true), ImportEntryStatus::duplicate);
  EXPECT_EQ(c.classify("q", inv1, OnDevice::kept, true), ImportEntryStatus::already_present);
}

// A book claims thousands of numbers: each stays claimed, per profile,
// however far the table grows.
TEST(ImportDocumentClassifier, ManyClaimsStayClaimedPerProfile) {
  PackClassifier c;
  // Room for the first profile's claims: the second's grow the table.
  constexpr int kNumbers = 60'000;
  c.reserve(kNumbers);
  for (const char* profile : {"p", "q"}) {
    for (int i = 0; i < kNumbers; ++i) {
      ASSERT_EQ(c.classify(profile, "INV-" + std::to_string(i), false, false), ImportEntryStatus::new_) << i;
    }
  }
  // The second pass stores another 120,000 documents, and each must be matched to the claim of its
  // first occurrence, 120,000 places earlier.
  for (const char* profile : {"p", "q"}) {
    for (int i = 0; i < kNumbers; ++i) {
      ASSERT_EQ(c.classify(profile, "INV-" + std::to_string(i), false, false), ImportEntryStatus::duplicate) << i;
    }
  }
  EXPECT_EQ(c.classify("r", std::string("INV-1"), false, false), ImportEntryStatus::new_);
  // INV- begins the numbers claimed above but equals none of them: a claim matches the whole text.
  EXPECT_EQ(c.classify("p", std::string("INV-") , false, false), ImportEntryStatus::new_);
  // A number that is present is claimed, so the same call repeated is a duplicate, where
  // std::nullopt would give new_ both times.
  EXPECT_EQ(c.classify("p", std::string(""), false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("p", std::string(""), false, false), ImportEntryStatus::duplicate);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(ImportEntryJson, CompactFormsLeaveAbsentMembersOut) {
  EXPECT_EQ(
      json::to_json(ImportProfileEntry{.id = "p1", .display_name = "Atelier", .is_new = true}),
      R"({"id":"p1","display_name":"Atelier","is_new":true})");
  EXPECT_EQ(
      json::to_json(ImportTypeEntry{
          .id = "t1", .profile_id = "p1", .name = "Invoice", .is_new = true, .prefix = "INV-"}),
      R"({"id":"t1","profile_id":"p1","name":"Invoice","is_new":true,"prefix":"INV-"})");
  // NumberingChoices and KeptRecord are filled by position: the first 12 and 40 are
  // device_next_number and file_next_number, the second pair device_choice_next_number and
  // after_max_next_number. Reordering the members of either struct would change what these values
  // mean.
  EXPECT_EQ(
      json::to_json(ImportTypeEntry{.id = "t1",
                                    .profile_id = "p1",
                                    .name = "Invoice",
                                    .is_new = false,
                                    .prefix = "INV-",
                                    .pad = 4,
                                    .numbering = NumberingChoices{12, 40, 12, 40},
                                    .kept = KeptRecord{"2026-03-14", "2025-03-01", "2025-02-20"}}),
      R"({"id":"t1","profile_id":"p1","name":"Invoice","is_new":false,"prefix":"INV-","pad":4,)"
      R"("numbering":{"device_next_number":12,"file_next_number":40,"device_choice_next_number":12,)"
      R"("after_max_next_number":40},"kept":{"edited_on":"2026-03-14","exported_on":"2025-03-01","pack_edited_on":"2025-02-20"}})");
  // is_new is not set here, yet it is written as false: a false flag is not an absent member.
  EXPECT_EQ(
      json::to_json(ImportCatalogEntry{.id = "c1", .profile_id = "p1", .description = "Hours"}),
      R"({"id":"c1","profile_id":"p1","description":"Hours","is_new":false})");
  EXPECT_EQ(
      json::to_json(std::vector<ImportDocumentEntry>{
          {.id = "d1", .status = ImportEntryStatus::new_},
          {.id = "d2", .number_text = "INV-7", .status = ImportEntryStatus::already_present},
          {.id = "d3", .number_text = "INV-7", .status = ImportEntryStatus::duplicate},
          {.id = "d4",
           .number_text = "INV-8",
           .status = ImportEntryStatus::updated,
           .move = StatusMove{Status::draft, Status::issued}}}),
      R"([{"id":"d1","status":"new"},{"id":"d2","number_text":"INV-7","status":"already_present"},)"
      R"({"id":"d3","number_text":"INV-7","status":"duplicate"},)"
      R"({"id":"d4","number_text":"INV-8","status":"updated","move":{"from":"draft","to":"issued"}}])");
}

// The report's packed entries give the list the entries themselves give.
TEST(ImportEntryJson, PackedDocumentEntriesGiveTheSameList) {
  // Number and move are present in different combinations, since the packed form must keep which
  // of them an entry has. The lengths 300 and 200 lie on either side of 255, the most a single
  // byte can count.
  const std::vector<ImportDocumentEntry> entries{
      {.id = "d1", .status = ImportEntryStatus::new_},
      {.id = "d2", .number_text = "INV-7", .status = ImportEntryStatus::already_present},
      {.id = "", .number_text = "", .status = ImportEntryStatus::duplicate},
      {.id = std::string(300, 'x'), .number_text = std::string(200, 'n'), .status = ImportEntryStatus::duplicate},
      {.id = "d5", .status = ImportEntryStatus::updated, .move = StatusMove{Status::sent, Status::void_}},
      {.id = "d6", .number_text = "X", .status = ImportEntryStatus::duplicate, .move = StatusMove{Status::draft, Status::sent}}};
  ImportDocumentEntries packed;
  EXPECT_EQ(import_documents_json(packed), "[]");
  for (const ImportDocumentEntry& e : entries) packed.push_back(e);
  EXPECT_EQ(packed.size(), entries.size());
  EXPECT_EQ(import_documents_json(packed), json::to_json(entries));

  // A book's entries run over many pieces of the buffer that holds them.
  std::vector<ImportDocumentEntry> many;
  ImportDocumentEntries book;
  for (int i = 0; i < 40'000; ++i) {
    // An id is 36 characters, 24 fixed and 12 digits, so the ids alone take 1,440,000 bytes.
    // Numbers are missing at multiples of 5 and new_ falls on multiples of 3, so the two coincide
    // at 0 and 15 but mostly mix.
    many.push_back({.id = "3f2a0c1e-5b7d-4e2f-9a1b-" + std::to_string(100'000'000'000 + i),
                    .number_text = i % 5 == 0 ? std::nullopt : std::optional<std::string>("INV-" + std::to_string(i)),
                    .status = i % 3 == 0 ? ImportEntryStatus::new_ : ImportEntryStatus::duplicate});
    book.push_back(many.back());
  }
  EXPECT_EQ(import_documents_json(book), json::to_json(many));
}

}  // namespace
}  // namespace quorvane
