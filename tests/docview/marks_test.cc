/*
 * Exercises the path of logo, stamp and signature images from storage to the typesetting world.
 * FakeStorage plays the database: load_profile_marks picks asset ids from it,
 * register_asset_in_world copies one asset's bytes into the world under a path, and
 * load_signer_marks does this for a set of chosen marks, with the profile's own mark as a
 * fallback. Each test fills the fake's public fields first, then calls the function and reads the
 * result back through registered. Images come from libvips, so that reduced copies can be measured
 * after decoding.
 */
#include "docview/marks.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <map>

namespace quorvane {
namespace {

// The defaulted comparison lets optional sizes be compared directly: bytes that are not a PNG
// yield an empty optional, which never equals an expected size.
struct ImageSize {
  int w = 0;
  int h = 0;
  bool operator==(const ImageSize&) const = default;
};

// Any format other than "png" is written as JPEG. JPEG has no alpha channel, so those callers pass
// 3 bands instead of the default 4.
std::vector<std::uint8_t> make_image(int w, int h, std::string_view format, int bands = 4) {
  EXPECT_EQ(VIPS_INIT("marks_test"), 0);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * bands);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  // libvips does not copy this memory: the image refers to the vector's bytes, so pixels must stay
  // alive and unchanged until the image is released below.
  VipsImage* image =
      vips_image_new_from_memory(pixels.data(), pixels.size(), w, h, bands, VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  std::size_t length = 0;
  const int failed = format == "png" ? vips_pngsave_buffer(image, &buffer, &length, nullptr)
                                     : vips_jpegsave_buffer(image, &buffer, &length, nullptr);
  g_object_unref(image);
  EXPECT_EQ(failed, 0);
  // The encoded buffer was allocated by libvips and belongs to the caller, so its bytes are copied
  // out before g_free releases it.
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

// The size of a PNG, or nothing when the bytes are not a decodable PNG.
std::optional<ImageSize> png_size(const std::vector<std::uint8_t>& bytes) {
  VipsImage* image = nullptr;
  // The loader's parameter is not const although it just reads, hence the cast. JPEG bytes fail
  // here too, which lets the caller learn from one result both that a preview is a PNG and how
  // large it is.
  if (vips_pngload_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &image, nullptr) != 0) {
    // libvips collects error texts in a shared buffer; clearing it keeps an expected failure from
    // turning up in a later message.
    vips_error_clear();
    return std::nullopt;
  }
  ImageSize size{image->Xsize, image->Ysize};
  g_object_unref(image);
  return size;
}

// An in-memory MarkStorage. Its lookups distinguish three outcomes: a value, nothing found, and a
// storage error, which a test provokes by naming the kind or asset that should fail.
class FakeStorage : public MarkStorage {
 public:
  std::map<std::string, std::string> profile_marks;  // kind -> asset id
  std::optional<Signer> signer;
  std::optional<std::string> asked_signer_id;
  std::map<std::string, MarkAsset> assets;
  std::optional<std::string> failing_kind;  // its lookup fails with a storage error
  std::optional<std::string> failing_asset;

  DbResult<std::optional<std::string>> profile_mark_asset_id(std::string_view,
                                                             std::string_view kind) override {
    // An empty failing_kind never equals a kind, so no lookup fails unless a test asks for it. A
    // kind without a mark is a success holding an empty optional, unlike a missing asset below,
    // which is a not-found error.
    if (failing_kind == kind) return unexpected(DbError::json("broken"));
    auto it = profile_marks.find(std::string(kind));
    if (it == profile_marks.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  DbResult<std::optional<Signer>> document_signer(std::string_view,
                                                  const std::optional<std::string>& signer_id) override {
    // Records the id and returns the configured signer whatever was asked, so a test can check
    // what was passed on separately from what came back.
    asked_signer_id = signer_id;
    return signer;
  }
  DbResult<MarkAsset> asset(std::string_view id) override {
    if (failing_asset == id) return unexpected(DbError::json("bad row"));
    auto it = assets.find(std::string(id));
    if (it == assets.end()) return unexpected(DbError::not_found());
    return it->second;
  }

  void add_asset(std::string id, std::vector<std::uint8_t> bytes, std::string mime) {
    // The id is copied, not moved, because the same string also serves as the map key. Assigning
    // through the key replaces an earlier asset of that id.
    assets[id] = MarkAsset{.id = id, .bytes = std::move(bytes), .mime = std::move(mime)};
  }
};

// GoogleTest builds a new fixture for each test, so files and marks registered by one test are not
// seen by the next. Within a test they accumulate.
class MarksTest : public ::testing::Test {
 protected:
  std::shared_ptr<TypesettingWorld> world = new_typst_world();
  FakeStorage storage;

  std::vector<std::uint8_t> registered(std::string_view path) {
    auto bytes = world_file(*world, path);
    EXPECT_TRUE(bytes.has_value()) << path;
    // A missing file is recorded as a failure and read as empty bytes, because an ASSERT cannot be
    // used in a function that returns a value.
    return bytes ? **bytes : std::vector<std::uint8_t>{};
  }
};

TEST_F(MarksTest, ProfileMarksAndTheChosenSigner) {
  storage.profile_marks = {{"logo", "L"}, {"stamp", "S"}, {"signature", "P"}};
  {
    const IssueMarks marks = load_profile_marks(storage, "p1", std::nullopt).value();
    EXPECT_EQ(marks, (IssueMarks{.logo = "L", .stamp = "S", .signature = "P", .signer = std::nullopt}));
  }
  storage.signer = Signer{.id = "s1", .name = " Ann ", .title = "CEO", .asset_id = "A"};
  {
    // The signer's own image replaces the profile's signature "P", and the spaces around the name
    // are trimmed in the snapshot.
    const IssueMarks marks = load_profile_marks(storage, "p1", "gone").value();
    EXPECT_EQ(storage.asked_signer_id, "gone");
    EXPECT_EQ(marks.signature, "A");
    EXPECT_EQ(marks.signer, (SignerSnap{.id = "s1", .name = "Ann", .title = "CEO"}));
  }
  // A signer without an image signs without one, whatever the profile's mark.
  storage.signer->asset_id.reset();
  EXPECT_EQ(load_profile_marks(storage, "p1", std::nullopt).value().signature, std::nullopt);

  storage.failing_kind = "stamp";
  const MarkResult<IssueMarks> failed = load_profile_marks(storage, "p1", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "json error: broken");
}

TEST_F(MarksTest, PreviewCopiesAreReducedIssueCopiesKeptAsStored) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::string mime;
    std::string preview_path, issue_path;
    std::optional<ImageSize> preview_size;  // none: the stored bytes
  };
  const std::vector<std::uint8_t> garbage{0xff, 0xd8, 0xff, 0x00, 0x01, 0x02};
  // Previews are fitted into 400 x 400 with their proportions kept: 1200 x 300 shrinks by 3 to 400
  // x 100, and 1600 x 1200 by 4 to 400 x 300. A reduced copy is always a PNG, so the large JPEG
  // changes its extension while the small one keeps .jpg. Extensions of unreduced copies follow
  // the stored type, not the bytes. Bytes that cannot be decoded are used as they are.
  const Case cases[] = {
      {"wide png", make_image(1200, 300, "png"), "image/png", "/assets/a-preview.png",
       "/assets/a-issue.png", ImageSize{400, 100}},
      {"small png", make_image(300, 200, "png"), "image/png", "/assets/a-preview.png",
       "/assets/a-issue.png", std::nullopt},
      {"square at the bound", make_image(400, 400, "png"), "image/png", "/assets/a-preview.png",
       "/assets/a-issue.png", std::nullopt},
      {"large jpeg", make_image(1600, 1200, "jpeg", 3), "image/jpeg", "/assets/a-preview.png",
       "/assets/a-issue.jpg", ImageSize{400, 300}},
      {"small jpeg", make_image(300, 200, "jpeg", 3), "image/jpeg", "/assets/a-preview.jpg",
       "/assets/a-issue.jpg", std::nullopt},
      {"undecodable", garbage, "image/jpeg", "/assets/a-preview.jpg", "/assets/a-issue.jpg",
       std::nullopt},
      {"jpeg bytes stored as png", make_image(800, 800, "jpeg", 3), "image/png",
       "/assets/a-preview.png", "/assets/a-issue.png", ImageSize{400, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the id "a", so later ones overwrite paths of earlier ones. Each registration
    // is read back before the next case can replace it.
    storage.add_asset("a", c.bytes, c.mime);
    EXPECT_EQ(register_asset_in_world(storage, *world, "a", ImageUse::Issue).value(), c.issue_path);
    EXPECT_EQ(registered(c.issue_path), c.bytes);
    EXPECT_EQ(register_asset_in_world(storage, *world, "a", ImageUse::Preview).value(), c.preview_path);
    const std::vector<std::uint8_t> preview = registered(c.preview_path);
    if (c.preview_size) {
      EXPECT_EQ(png_size(preview), c.preview_size);
    } else {
      EXPECT_EQ(preview, c.bytes);
    }
  }
}

TEST_F(MarksTest, RegisteringAgainReplacesTheBytes) {
  storage.add_asset("a", {1, 2, 3}, "image/png");
  const std::string path = register_asset_in_world(storage, *world, "a", ImageUse::Issue).value();
  // The second content is shorter than the first, so leftover bytes of the old file would show.
  // Issue copies are stored as given, which is why three arbitrary bytes will do as an image.
  storage.add_asset("a", {4, 5}, "image/png");
  EXPECT_EQ(register_asset_in_world(storage, *world, "a", ImageUse::Issue).value(), path);
  EXPECT_EQ(registered(path), (std::vector<std::uint8_t>{4, 5}));
}

TEST_F(MarksTest, RegisteringRefusals) {
  struct Case {
    std::string id, text;
  };
  storage.failing_asset = "broken";
  // None of the malformed ids exists in the fake either, so getting "invalid asset id" instead of
  // "not found" shows that the id is judged before a lookup's result counts. The id with a zero
  // byte needs its explicit length; without it the string would end after "a".
  const Case cases[] = {
      {"missing", "not found"},
      {"broken", "json error: bad row"},
      // Ids that would leave or nest inside the assets folder of the world.
      {"../x", "invalid asset id"},
      {"a/b", "invalid asset id"},
      {"a\\b", "invalid asset id"},
      {std::string("a\0b", 3), "invalid asset id"},
  };
  for (const Case& c : cases) {
    const MarkResult<std::string> result = register_asset_in_world(storage, *world, c.id, ImageUse::Issue);
    ASSERT_FALSE(result.has_value()) << c.id;
    EXPECT_EQ(result.error().text(), c.text) << c.id;
  }
}

TEST_F(MarksTest, SignerMarksFallBackToTheProfilesOwnMark) {
  storage.add_asset("logo", {1}, "image/png");
  storage.add_asset("profile-sig", {2}, "image/jpeg");
  storage.profile_marks = {{"logo", "logo"}, {"signature", "profile-sig"}};

  // The signer's image row is gone: the profile's signature stands in.
  const IssueMarks chosen{.logo = "logo", .stamp = std::nullopt, .signature = "deleted-sig"};
  // The fallback is by kind: "deleted-sig" is not found, so the profile's "signature" mark is
  // looked up and its JPEG registered. The logo exists and is used directly, and the stamp was not
  // chosen, so it stays empty.
  const MarkImages images = load_signer_marks(storage, *world, "p1", chosen, ImageUse::Issue).value();
  EXPECT_EQ(images, (MarkImages{.logo = "/assets/logo-issue.png",
                                .stamp = std::nullopt,
                                .signature = "/assets/profile-sig-issue.jpg",
                                .no_placeholders = true}));
  EXPECT_EQ(registered("/assets/profile-sig-issue.jpg"), (std::vector<std::uint8_t>{2}));

  // No asset chosen at all: no image and no lookup of the profile's marks.
  storage.failing_kind = "logo";
  EXPECT_EQ(load_signer_marks(storage, *world, "p1", IssueMarks{}, ImageUse::Preview).value(),
            (MarkImages{.no_placeholders = true}));

  // Neither the chosen image nor the profile's mark of the kind: no image.
  storage.failing_kind.reset();
  storage.profile_marks.erase("signature");
  EXPECT_EQ(load_signer_marks(storage, *world, "p1", chosen, ImageUse::Issue).value().signature,
            std::nullopt);

  // Other failures are passed on.
  storage.failing_asset = "logo";
  // Only a missing asset leads to the fallback. A row that cannot be read fails the whole call,
  // even though the other marks could still be loaded.
  const MarkResult<MarkImages> failed = load_signer_marks(storage, *world, "p1", chosen, ImageUse::Issue);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "json error: bad row");
}

}  // namespace
}  // namespace quorvane
