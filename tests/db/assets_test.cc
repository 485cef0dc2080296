/*
 * Checks how an uploaded image becomes a profile's mark: it is normalised, stored as an asset,
 * named as the mark of its kind and, for a signature, also given to the default signer. The tests
 * work on a database file holding the profile "p1" and compare stored rows, or outcomes rendered
 * as text. Refusals are checked against a snapshot of the rows, and the signature path is run once
 * more under injected storage faults.
 */
#include "db/assets.h"

#include <gtest/gtest.h>

#include "db/signers.h"
#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::error_of;
using testing::int_of;
using testing::outcome;
using testing::rows_of;

// A 3 x 2 RGB PNG.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12,
    0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38,
    0xc1, 0xc5, 0x05, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x38, 0x18, 0x05, 0x29, 0x06, 0x8a, 0xf6,
    0x94, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class Assets : public ::testing::Test {
 protected:
  // Assets and marks refer to a profile by foreign key, so one must exist before a test stores
  // anything.
  void SetUp() override { file_.add_profile("p1"); }
  Connection& db() { return file_.db(); }
  // A failed store is reported but does not stop the test; the caller then gets an empty row, and
  // its later comparisons fail too.
  AssetRow store(std::string_view kind) {
    auto r = store_profile_mark_image(db(), "p1", kind, kPng, WhiteTransparent::No);
    EXPECT_TRUE(r) << outcome(r);
    return r ? std::move(r).value() : AssetRow{};
  }
  // Only a mark that was never set becomes "none"; a failed query has no value to unwrap.
  std::string mark(std::string_view kind) {
    return select_profile_mark_asset_id(db(), "p1", kind).value().value_or("none");
  }
  DbFile file_;
};

TEST_F(Assets, AStoredImageIsTheNormalisedImageAndBecomesTheMark) {
  const AssetRow logo = store("logo");
  // Computed with the same normaliser, so the test checks that its output is stored unchanged, not
  // how the image is encoded.
  const NormalisedImage expected = normalise_asset_image(kPng, WhiteTransparent::No).value();
  // The id is generated, so it is taken from the result and checked apart by its length: 32 hex
  // digits and 4 hyphens make 36. The size 3 by 2 is that of kPng.
  EXPECT_EQ(logo, (AssetRow{.id = logo.id,
                            .profile_id = "p1",
                            .kind = "logo",
                            .bytes = expected.bytes,
                            .mime = "image/png",
                            .w = 3,
                            .h = 2}));
  EXPECT_EQ(logo.id.size(), 36u);
  EXPECT_EQ(select_asset_by_id(db(), logo.id).value(), logo);
  EXPECT_EQ(mark("logo"), logo.id);
  EXPECT_EQ(mark("stamp"), "none") << "a kind never set is absent, not an error";
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM signers"), 0) << "only a signature touches signers";

  // Replacing the mark keeps the earlier asset.
  const AssetRow again = store("logo");
  EXPECT_EQ(mark("logo"), again.id);
  // Two assets but one mark: a mark's key is its profile and kind, so a second logo replaces the
  // link and adds an image.
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM assets"), 2);
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM profile_marks"), 1);
}

TEST_F(Assets, ASignatureGoesToTheDefaultSignerOrMakesOne) {
  const AssetRow first = store("signature");
  EXPECT_EQ(mark("signature"), first.id);
  // With no signer yet, one is made with an empty name, no title and sort order 0, which is why
  // the expected text starts with a bare separator.
  EXPECT_EQ(rows_of(db(), "SELECT name, title, asset_id, sort_order FROM signers"),
            std::vector<std::string>{"|NULL|" + first.id + "|0"});

  // Bo is added without an image, so the next check shows that a new signature goes to the signer
  // who sorts first and leaves Bo's at NULL.
  ASSERT_EQ(outcome(save_signer_row(db(), Signer{.id = "later", .profile_id = "p1", .name = "Bo"})),
            "ok");
  const AssetRow second = store("signature");
  EXPECT_EQ(mark("signature"), second.id);
  EXPECT_EQ(rows_of(db(), "SELECT asset_id FROM signers ORDER BY sort_order"),
            (std::vector<std::string>{second.id, "NULL"}));
  EXPECT_EQ(outcome(select_asset_by_id(db(), first.id)), "ok") << "the old image stays";
}

TEST_F(Assets, InsertsWithAGivenTimeAndRefusals) {
  // These three bytes are no image: a direct insert stores what it is given without normalising.
  // The 0 and 255 show that the bytes are not treated as text.
  const AssetRow a{.id = "a1",
                   .profile_id = "p1",
                   .kind = "stamp",
                   .bytes = {0, 1, 255},
                   .mime = "image/jpeg",
                   .w = 10,
                   .h = 20};
  ASSERT_EQ(outcome(insert_asset_row(db(), a, 1234)), "ok");
  EXPECT_EQ(rows_of(db(), "SELECT created_at FROM assets"), std::vector<std::string>{"1234"});
  EXPECT_EQ(select_asset_by_id(db(), "a1").value(), a);
  // The same id again breaks the primary key. The inserts after it use the new id "a2", so each is
  // refused for its own reason: first the kind, then the profile.
  EXPECT_EQ(outcome(insert_asset_row(db(), a, 1)), "refused: duplicate");
  AssetRow b = a;
  b.id = "a2";
  b.kind = "banner";
  EXPECT_EQ(outcome(insert_asset_row(db(), b, 1)), "refused: duplicate");
  b.kind = "logo";
  b.profile_id = "nobody";
  EXPECT_EQ(outcome(insert_asset_now(db(), b)), "refused: duplicate");
  EXPECT_EQ(outcome(select_asset_by_id(db(), "a2")), "not found");
  // The profile and kind are valid here, so it is the missing asset that the foreign key refuses.
  EXPECT_EQ(outcome(upsert_profile_mark(db(), "p1", "logo", "no_such_asset")),
            "refused: duplicate");

  // SQLite keeps text as text in a BLOB column, so the reader meets a wrong type. Columns count
  // from zero, which makes `bytes` index 3.
  ASSERT_TRUE(db().execute("UPDATE assets SET bytes = 'text'"));
  EXPECT_EQ(outcome(select_asset_by_id(db(), "a1")),
            "sqlite error: Invalid column type Text at index: 3, name: bytes");
}

TEST_F(Assets, ARefusedUploadWritesNothing) {
  const std::vector<std::uint8_t> not_an_image{'G', 'I', 'F', '8'};
  // Asking the normaliser for its own refusal keeps the expected text in step with its wording.
  const std::string refusal =
      normalise_asset_image(not_an_image, WhiteTransparent::Yes).error().text();
  const auto before = testing::all_rows(db());
  struct Case {
    std::string_view profile;
    std::string_view kind;
    std::span<const std::uint8_t> bytes;
    std::string error;
  };
  // The first case fails in the image step; the other two carry a valid image, so they get as far
  // as the database and are refused there.
  const Case cases[] = {
      {"p1", "logo", not_an_image, refusal},
      {"p1", "banner", kPng, "refused: duplicate"},
      {"nobody", "signature", kPng, "refused: duplicate"},
  };
  for (const Case& c : cases) {
    auto r = store_profile_mark_image(db(), c.profile, c.kind, c.bytes, WhiteTransparent::Yes);
    EXPECT_EQ(outcome(r), c.error) << c.kind;
    EXPECT_EQ(testing::all_rows(db()), before) << c.kind;
  }
  // An image refusal keeps its own type, so a caller can tell it from a storage error without
  // reading the text.
  const auto r = store_profile_mark_image(db(), "p1", "logo", not_an_image, WhiteTransparent::Yes);
  ASSERT_NE(r.error().image_error(), nullptr);
  EXPECT_EQ(r.error().db_error(), nullptr);
}

// The asset, the mark and the default signer's image stand together, so the
// signature mark never names an image the default signer does not carry.
TEST_F(Assets, StoringASignatureIsAllOrNothing) {
  ASSERT_EQ(outcome(save_signer_row(db(), Signer{.id = "s", .profile_id = "p1", .name = "Ann"})),
            "ok");
  // The loop is given the path and hands its own connection to both lambdas, so the fixture's is
  // closed first.
  file_.close();
  testing::fault_loop(
      file_.path(),
      [](Connection& db) {
        return error_of(
            store_profile_mark_image(db, "p1", "signature", kPng, WhiteTransparent::No));
      },
      [](Connection& db) {
        // The join finds a row only when the signature mark and signer "s" name the same asset, so
        // one without the other counts 0.
        EXPECT_EQ(
            testing::int_of(db,
                            "SELECT COUNT(*) FROM profile_marks m JOIN signers s "
                            "ON s.asset_id = m.asset_id WHERE s.id = 's' AND m.kind = 'signature'"),
            1);
      });
}

}  // namespace
}  // namespace quorvane
