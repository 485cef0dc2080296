#include "pdfstore/marks.h"

#include <gtest/gtest.h>

#include <map>

#include "db/assets.h"
#include "db/database.h"
#include "db/documents_fixture.h"
#include "db/signers.h"
#include "image/test_images.h"

namespace quorvane {
namespace {

using testing::ImageSize;
using testing::make_image;
using testing::png_size;

// A migrated in-memory database with the profile "p1"; the loaders read it
// through the storage functions, as they do in the application.
class Storage {
 public:
  Storage() { testing::add_profile(db, "p1"); }
  Connection db = open_memory_database().value();

  void add_asset(std::string id, std::vector<std::uint8_t> bytes, std::string mime,
                 std::string kind = "logo") {
    // Replacing an asset's bytes is no storage operation; tests do it by
    // hand to show that registering again replaces the world's copy.
    testing::exec_or_fail(db, "DELETE FROM profile_marks WHERE asset_id = '" + id + "'");
    testing::exec_or_fail(db, "DELETE FROM signers WHERE asset_id = '" + id + "'");
    testing::exec_or_fail(db, "DELETE FROM assets WHERE id = '" + id + "'");
    AssetRow row{.id = id, .profile_id = "p1", .kind = std::move(kind), .bytes = std::move(bytes),
                 .mime = std::move(mime), .w = 1, .h = 1};
    ASSERT_TRUE(insert_asset_row(db, row, 1));
  }
  void mark(std::string_view kind, std::string_view asset_id) {
    ASSERT_TRUE(upsert_profile_mark(db, "p1", kind, asset_id));
  }
  void unmark(std::string_view kind) {
    testing::exec_or_fail(db, "DELETE FROM profile_marks WHERE kind = '" + std::string(kind) + "'");
  }
  // Makes every later read of `table` fail with a storage error.
  void break_table(std::string_view table) {
    testing::exec_or_fail(db, "ALTER TABLE " + std::string(table) + " RENAME TO broken_" + std::string(table));
  }
  Signer add_signer(std::string name, std::optional<std::string> title, std::optional<std::string> asset) {
    Signer s{.id = "", .profile_id = "p1", .name = std::move(name), .title = std::move(title),
             .asset_id = std::move(asset)};
    return save_signer_row(db, s).value();
  }
};

class MarksTest : public ::testing::Test {
 protected:
  std::shared_ptr<TypesettingWorld> world = new_typst_world();
  Storage storage;
  Connection& db = storage.db;

  std::vector<std::uint8_t> registered(std::string_view path) {
    auto bytes = world_file(*world, path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes ? **bytes : std::vector<std::uint8_t>{};
  }
};

TEST_F(MarksTest, ProfileMarksAndTheChosenSigner) {
  storage.add_asset("L", {1}, "image/png", "logo");
  storage.add_asset("S", {2}, "image/png", "stamp");
  storage.add_asset("P", {3}, "image/png", "signature");
  storage.add_asset("A", {4}, "image/png", "signature");
  storage.mark("logo", "L");
  storage.mark("stamp", "S");
  storage.mark("signature", "P");
  {
    const IssueMarks marks = load_profile_marks(db, "p1", std::nullopt).value();
    EXPECT_EQ(marks, (IssueMarks{.logo = "L", .stamp = "S", .signature = "P", .signer = std::nullopt}));
  }
  testing::exec_or_fail(db,
                        "INSERT INTO signers(id, profile_id, name, title, asset_id, sort_order, created_at, "
                        "updated_at) VALUES ('s1', 'p1', ' Ann ', 'CEO', 'A', 0, 1, 1)");
  {
    // The chosen signer is gone: the profile's first signer signs.
    const IssueMarks marks = load_profile_marks(db, "p1", "gone").value();
    EXPECT_EQ(marks.signature, "A");
    EXPECT_EQ(marks.signer, (SignerSnap{.id = "s1", .name = "Ann", .title = "CEO"}));
  }
  // A signer without an image signs without one, whatever the profile's mark.
  testing::exec_or_fail(db, "UPDATE signers SET asset_id = NULL");
  EXPECT_EQ(load_profile_marks(db, "p1", std::nullopt).value().signature, std::nullopt);

  storage.break_table("profile_marks");
  const PdfStoreResult<IssueMarks> failed = load_profile_marks(db, "p1", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), PdfStoreError::Kind::Db);
  EXPECT_NE(failed.error().text().find("sqlite error: "), std::string::npos) << failed.error().text();
}

// A preview copy of a stamp or signature is reduced where the image is
// larger than the preview needs; one the preview draws as stored, and a
// logo of any size, is the issue's own file.
TEST_F(MarksTest, PreviewCopiesAreReducedIssueCopiesKeptAsStored) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::string mime;
    std::string preview_path, issue_path;
    std::optional<ImageSize> preview_size;  // none: the stored bytes, the issue's file
  };
  const std::vector<std::uint8_t> garbage{0xff, 0xd8, 0xff, 0x00, 0x01, 0x02};
  const Case cases[] = {
      {"wide png", make_image(1200, 300, "png"), "image/png", "/assets/a-preview.png",
       "/assets/a-issue.png", ImageSize{400, 100}},
      {"small png", make_image(300, 200, "png"), "image/png", "/assets/a-issue.png",
       "/assets/a-issue.png", std::nullopt},
      {"square at the bound", make_image(400, 400, "png"), "image/png", "/assets/a-issue.png",
       "/assets/a-issue.png", std::nullopt},
      {"large jpeg", make_image(1600, 1200, "jpeg", 3), "image/jpeg", "/assets/a-preview.png",
       "/assets/a-issue.jpg", ImageSize{400, 300}},
      {"small jpeg", make_image(300, 200, "jpeg", 3), "image/jpeg", "/assets/a-issue.jpg",
       "/assets/a-issue.jpg", std::nullopt},
      {"undecodable", garbage, "image/jpeg", "/assets/a-issue.jpg", "/assets/a-issue.jpg",
       std::nullopt},
      {"jpeg bytes stored as png", make_image(800, 800, "jpeg", 3), "image/png",
       "/assets/a-preview.png", "/assets/a-issue.png", ImageSize{400, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage.add_asset("a", c.bytes, c.mime, "stamp");
    EXPECT_EQ(register_asset_in_world(db, *world, "a", ImageUse::Issue).value(), c.issue_path);
    EXPECT_EQ(registered(c.issue_path), c.bytes);
    EXPECT_EQ(register_asset_in_world(db, *world, "a", ImageUse::Preview).value(), c.preview_path);
    const std::vector<std::uint8_t> preview = registered(c.preview_path);
    if (c.preview_size) {
      EXPECT_EQ(png_size(preview), c.preview_size);
    } else {
      EXPECT_EQ(preview, c.bytes);
    }
  }
  const std::vector<std::uint8_t> wide = make_image(1200, 300, "png");
  storage.add_asset("a", wide, "image/png", "logo");
  EXPECT_EQ(register_asset_in_world(db, *world, "a", ImageUse::Preview).value(), "/assets/a-issue.png");
  EXPECT_EQ(registered("/assets/a-issue.png"), wide);
}

TEST_F(MarksTest, RegisteringAgainReplacesTheBytes) {
  storage.add_asset("a", {1, 2, 3}, "image/png");
  const std::string path = register_asset_in_world(db, *world, "a", ImageUse::Issue).value();
  storage.add_asset("a", {4, 5}, "image/png");
  EXPECT_EQ(register_asset_in_world(db, *world, "a", ImageUse::Issue).value(), path);
  EXPECT_EQ(registered(path), (std::vector<std::uint8_t>{4, 5}));
}

TEST_F(MarksTest, RegisteringRefusals) {
  struct Case {
    std::string id, text;
  };
  const Case cases[] = {
      {"missing", "not found"},
      // Ids that would leave or nest inside the assets folder of the world.
      {"../x", "invalid asset id"},
      {"a/b", "invalid asset id"},
      {"a\\b", "invalid asset id"},
      {std::string("a\0b", 3), "invalid asset id"},
  };
  for (const Case& c : cases) {
    const PdfStoreResult<std::string> result = register_asset_in_world(db, *world, c.id, ImageUse::Issue);
    ASSERT_FALSE(result.has_value()) << c.id;
    EXPECT_EQ(result.error().text(), c.text) << c.id;
  }
  storage.break_table("assets");
  const PdfStoreResult<std::string> broken = register_asset_in_world(db, *world, "any", ImageUse::Issue);
  ASSERT_FALSE(broken.has_value());
  EXPECT_FALSE(broken.error().is_not_found());
  EXPECT_NE(broken.error().text().find("sqlite error: "), std::string::npos) << broken.error().text();
}

TEST_F(MarksTest, SignerMarksFallBackToTheProfilesOwnMark) {
  storage.add_asset("logo", {1}, "image/png", "logo");
  storage.add_asset("profile-sig", {2}, "image/jpeg", "signature");
  storage.mark("logo", "logo");
  storage.mark("signature", "profile-sig");

  // The signer's image row is gone: the profile's signature stands in.
  const IssueMarks chosen{.logo = "logo", .stamp = std::nullopt, .signature = "deleted-sig"};
  const MarkImages images = load_signer_marks(db, *world, "p1", chosen, ImageUse::Issue).value();
  EXPECT_EQ(images, (MarkImages{.logo = "/assets/logo-issue.png",
                                .stamp = std::nullopt,
                                .signature = "/assets/profile-sig-issue.jpg",
                                .no_placeholders = true}));
  EXPECT_EQ(registered("/assets/profile-sig-issue.jpg"), (std::vector<std::uint8_t>{2}));

  // Neither the chosen image nor the profile's mark of the kind: no image.
  storage.unmark("signature");
  EXPECT_EQ(load_signer_marks(db, *world, "p1", chosen, ImageUse::Issue).value().signature, std::nullopt);

  // No asset chosen at all: no image and no lookup of the profile's marks.
  storage.break_table("profile_marks");
  EXPECT_EQ(load_signer_marks(db, *world, "p1", IssueMarks{}, ImageUse::Preview).value(),
            (MarkImages{.no_placeholders = true}));

  // Other failures are passed on.
  storage.break_table("assets");
  const PdfStoreResult<MarkImages> failed = load_signer_marks(db, *world, "p1", chosen, ImageUse::Issue);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().text().find("sqlite error: "), std::string::npos) << failed.error().text();
}

}  // namespace
}  // namespace quorvane
