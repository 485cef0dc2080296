#include "db/assets.h"

#include <gtest/gtest.h>

#include "db/signers.h"
#include "profiles_fixture.h"
#include "support/png.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::error_of;
using testing::int_of;
using testing::outcome;
using testing::rows_of;

const std::vector<std::uint8_t>& kPng = testing::tiny_png();

// Storage takes the image as normalisation left it.
NormalisedImage image() { return NormalisedImage{.bytes = kPng, .mime = "image/png", .w = 3, .h = 2}; }

class Assets : public ::testing::Test {
 protected:
  void SetUp() override { file_.add_profile("p1"); }
  Connection& db() { return file_.db(); }
  AssetRow store(std::string_view kind) {
    auto r = store_profile_mark_image(db(), "p1", kind, image());
    EXPECT_TRUE(r) << outcome(r);
    return r ? std::move(r).value() : AssetRow{};
  }
  std::string mark(std::string_view kind) {
    return select_profile_mark_asset_id(db(), "p1", kind).value().value_or("none");
  }
  DbFile file_;
};

TEST_F(Assets, AStoredImageIsTheGivenImageAndBecomesTheMark) {
  const AssetRow logo = store("logo");
  EXPECT_EQ(logo, (AssetRow{.id = logo.id,
                            .profile_id = "p1",
                            .kind = "logo",
                            .bytes = kPng,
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
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM assets"), 2);
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM profile_marks"), 1);
}

TEST_F(Assets, ASignatureGoesToTheDefaultSignerOrMakesOne) {
  const AssetRow first = store("signature");
  EXPECT_EQ(mark("signature"), first.id);
  EXPECT_EQ(rows_of(db(), "SELECT name, title, asset_id, sort_order FROM signers"),
            std::vector<std::string>{"|NULL|" + first.id + "|0"});

  ASSERT_EQ(outcome(save_signer_row(db(), Signer{.id = "later", .profile_id = "p1", .name = "Bo"})),
            "ok");
  const AssetRow second = store("signature");
  EXPECT_EQ(mark("signature"), second.id);
  EXPECT_EQ(rows_of(db(), "SELECT asset_id FROM signers ORDER BY sort_order"),
            (std::vector<std::string>{second.id, "NULL"}));
  EXPECT_EQ(outcome(select_asset_by_id(db(), first.id)), "ok") << "the old image stays";
}

TEST_F(Assets, InsertsWithAGivenTimeAndRefusals) {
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
  EXPECT_EQ(outcome(insert_asset_row(db(), a, 1)), "refused: duplicate");
  AssetRow b = a;
  b.id = "a2";
  b.kind = "banner";
  EXPECT_EQ(outcome(insert_asset_row(db(), b, 1)), "refused: duplicate");
  b.kind = "logo";
  b.profile_id = "nobody";
  EXPECT_EQ(outcome(insert_asset_now(db(), b)), "refused: duplicate");
  EXPECT_EQ(outcome(select_asset_by_id(db(), "a2")), "not found");
  EXPECT_EQ(outcome(upsert_profile_mark(db(), "p1", "logo", "no_such_asset")),
            "refused: duplicate");

  ASSERT_TRUE(db().execute("UPDATE assets SET bytes = 'text'"));
  EXPECT_EQ(outcome(select_asset_by_id(db(), "a1")),
            "sqlite error: Invalid column type Text at index: 3, name: bytes");
}

TEST_F(Assets, ARefusedUploadWritesNothing) {
  const auto before = testing::all_rows(db());
  struct Case {
    std::string_view profile;
    std::string_view kind;
  };
  const Case cases[] = {{"p1", "banner"}, {"nobody", "signature"}};
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(store_profile_mark_image(db(), c.profile, c.kind, image())), "refused: duplicate") << c.kind;
    EXPECT_EQ(testing::all_rows(db()), before) << c.kind;
  }
}

// The asset, the mark and the default signer's image stand together, so the
// signature mark never names an image the default signer does not carry.
TEST_F(Assets, StoringASignatureIsAllOrNothing) {
  ASSERT_EQ(outcome(save_signer_row(db(), Signer{.id = "s", .profile_id = "p1", .name = "Ann"})),
            "ok");
  file_.close();
  testing::fault_loop(
      file_.path(),
      [](Connection& db) {
        return error_of(
            store_profile_mark_image(db, "p1", "signature", image()));
      },
      [](Connection& db) {
        EXPECT_EQ(
            testing::int_of(db,
                            "SELECT COUNT(*) FROM profile_marks m JOIN signers s "
                            "ON s.asset_id = m.asset_id WHERE s.id = 's' AND m.kind = 'signature'"),
            1);
      });
}

}  // namespace
}  // namespace quorvane
