// Images picked from a file: a profile's marks and a signer's signature,
// through the host, with real files and the real image normalisation.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/chosen_file.h"
#include "commands/image_commands.h"
#include "commands/sample_letterhead.h"
#include "db/fault.h"
#include "db/assets.h"
#include "db/signers.h"
#include "json/json.h"
#include "model/signer.h"
#include "image/images.h"
#include "image/test_images.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::ok;

// The one profile that each test starts with. Its id, p1, is the default of the import helper and
// is fixed in the helpers that read the database.
constexpr std::string_view kProfile =
    R"({"profile":{"id":"p1","display_name":"D","legal_name":"L","is_company":true,"currency":"EUR",)"
    R"("due_in_days":0,"paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}})";

// Gives the path as a JSON string with its quotes, escaped where needed, so the import helpers put
// it into their arguments without adding quotes.
std::string quoted(const fs::path& p) { return json::to_json(p.string()); }

// Imports go through the host's commands as a caller would make them, while the results are read
// straight from the database, so a command can't hide what it stored behind its own answer.
class ImageCommands : public testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    open_host();
    ASSERT_EQ(call("save_profile", std::string(kProfile)), ok("null"));
    logo_ = write_file("logo.png", sample_logo_png());
  }

  fs::path write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before its path is returned.
    const fs::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // The filler is no image in any format, so such a file can test only the size limit or a failed
  // decode.
  fs::path write_size(const std::string& name, std::size_t size) {
    return write_file(name, std::vector<std::uint8_t>(size, 0x42));
  }

  // The kind and profile go into the JSON unescaped, so they must hold no quotes or backslashes.
  // Only the path is escaped.
  Answer import(std::string_view kind, const fs::path& path, bool white = false, std::string_view profile = "p1") {
    return call("import_image", R"({"profileId":")" + std::string(profile) + R"(","kind":")" + std::string(kind) +
                                    R"(","path":)" + quoted(path) + R"(,"whiteTransparent":)" +
                                    (white ? "true" : "false") + "}");
  }
  Answer import_signer(std::string_view signer, const fs::path& path, bool white = false) {
    return call("import_signer_image", R"({"signerId":")" + std::string(signer) + R"(","path":)" + quoted(path) +
                                           R"(,"whiteTransparent":)" + (white ? "true" : "false") + "}");
  }

  // ASSERT can't be used in a function that returns a value. A failed import is therefore recorded
  // and an empty asset returned, so the checks that follow may fail as well.
  ImageAsset asset_of(const Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    auto asset = json::from_json_text<ImageAsset>(a.text);
    EXPECT_TRUE(asset) << a.text;
    return asset ? *asset : ImageAsset{};
  }

  // The guard is local to each of these readers, so the database lock is free again before the
  // test makes its next call. Nullopt means that the profile has no mark of this kind.
  std::optional<std::string> mark(std::string_view kind) {
    auto guard = host_->state().db.lock();
    return select_profile_mark_asset_id(guard->connection(), "p1", kind).value();
  }
  // Takes an id that must exist: value() throws when there is no such row or the query fails,
  // which ends the test.
  AssetRow stored(const std::string& id) {
    auto guard = host_->state().db.lock();
    return select_asset_by_id(guard->connection(), id).value();
  }
  // The order matters to the tests: the default signer comes first, then the others.
  std::vector<Signer> signers() {
    auto guard = host_->state().db.lock();
    return select_signers_by_profile(guard->connection(), "p1").value();
  }
  // Counts the assets of all profiles, so an image left behind by a failed import shows up here
  // even when no mark or signer points at it.
  std::int64_t asset_count() {
    auto guard = host_->state().db.lock();
    auto stmt = guard->connection().prepare("SELECT count(*) FROM assets");
    EXPECT_TRUE(stmt && stmt->step().value());
    return stmt->read_i64(0).value();
  }

  fs::path logo_;
};

TEST_F(ImageCommands, AMarkPointsAtTheLatestImportAndEveryImportIsKept) {
  const ImageAsset first = asset_of(import("logo", logo_));
  EXPECT_EQ(first.w, 280);
  EXPECT_EQ(first.h, 104);
  EXPECT_EQ(first.mime, "image/png");
  EXPECT_EQ(first.asset_id.size(), 36u);
  const AssetRow row = stored(first.asset_id);
  EXPECT_EQ(first.bytes, static_cast<std::int64_t>(row.bytes.size())) << "the stored image's size, not the file's";
  EXPECT_EQ(row.kind, "logo");
  EXPECT_EQ(mark("logo"), first.asset_id);

  // The same file again gives a new asset with its own id. The mark moves to it, and the first
  // image stays, which makes two rows.
  const ImageAsset second = asset_of(import("logo", logo_));
  EXPECT_NE(second.asset_id, first.asset_id);
  EXPECT_EQ(mark("logo"), second.asset_id);
  EXPECT_EQ(asset_count(), 2);
  EXPECT_EQ(mark("stamp"), std::nullopt);
  EXPECT_TRUE(signers().empty()) << "only a signature touches the signers";
}

// Each character adds six bits and each full eight are taken off the top. For "TW", 19 and 22 make
// 1238 in 12 bits; shifted right by the 4 left over, that is 77, the letter M. Old bits stay in v
// but are masked off on output. The text must hold only base64 digits, then padding.
std::vector<std::uint8_t> from_base64(std::string_view text) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    v = (v << 6) | static_cast<std::uint32_t>(kDigits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((v >> bits) & 0xff));
    }
  }
  return out;
}

TEST_F(ImageCommands, TheEditorsMarksComeWithAThumbnailAndTheStoredSize) {
  // A profile without marks and a profile that doesn't exist get the same empty list, not an
  // error.
  EXPECT_EQ(call("profile_marks", R"({"profileId":"p1"})"), ok("[]"));
  EXPECT_EQ(call("profile_marks", R"({"profileId":"nobody"})"), ok("[]"));

  // The stamp is imported before the logo, so finding the logo first below shows that the order
  // doesn't follow the imports. At 900 by 300 it is large enough to need shrinking.
  const fs::path large = write_file("large.png", testing::make_image(900, 300, "png", 3));
  const ImageAsset stamp = asset_of(import("stamp", large));
  const ImageAsset logo = asset_of(import("logo", logo_));
  const Answer answer = call("profile_marks", R"({"profileId":"p1"})");
  ASSERT_TRUE(answer.ok) << answer.text;
  auto marks = json::from_json_text<std::vector<MarkThumbnail>>(answer.text);
  ASSERT_TRUE(marks) << answer.text;
  ASSERT_EQ(marks->size(), 2u);
  const std::string_view png = "data:image/png;base64,";

  const MarkThumbnail& first = (*marks)[0];
  EXPECT_EQ(first.kind, "logo") << "the logo comes first";
  EXPECT_EQ(first.asset_id, logo.asset_id);
  EXPECT_EQ(std::tie(first.w, first.h, first.bytes, first.mime), std::tie(logo.w, logo.h, logo.bytes, logo.mime));
  ASSERT_TRUE(first.thumbnail.starts_with(png));
  EXPECT_EQ(from_base64(std::string_view(first.thumbnail).substr(png.size())), stored(logo.asset_id).bytes)
      << "a small image is its own thumbnail";

  const MarkThumbnail& second = (*marks)[1];
  EXPECT_EQ(second.kind, "stamp");
  EXPECT_EQ(std::tie(second.w, second.h, second.bytes), std::tie(stamp.w, stamp.h, stamp.bytes))
      << "the sizes are the stored image's, not the thumbnail's";
  ASSERT_TRUE(second.thumbnail.starts_with(png));
  // The thumbnail keeps the image's shape at 400 wide: 300 * 400 / 900 is 133.3, cut to 133.
  EXPECT_EQ(testing::png_size(from_base64(std::string_view(second.thumbnail).substr(png.size()))),
            (testing::ImageSize{400, 133}));
}

TEST_F(ImageCommands, TheWhiteTransparentFlagReachesTheNormalisation) {
  // PNG colour type, byte 25 of the header: 2 is RGB, 6 is RGB with alpha.
  const auto colour_type = [&](bool white) { return stored(asset_of(import("stamp", logo_, white)).asset_id).bytes.at(25); };
  // The same logo is imported both times, so only the flag can account for the alpha channel.
  EXPECT_EQ(colour_type(false), 2);
  EXPECT_EQ(colour_type(true), 6);
}

TEST_F(ImageCommands, ASignatureMarkGoesToTheDefaultSignerOrMakesOne) {
  // The profile has no signer yet, so the import has to make one, with an empty name, to hold the
  // signature.
  const fs::path sig = write_file("sig.png", sample_signature_png());
  const ImageAsset a = asset_of(import("signature", sig));
  auto list = signers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "");
  EXPECT_EQ(list[0].asset_id, a.asset_id);

  // A second import replaces that signer's image rather than adding one.
  const ImageAsset b = asset_of(import("signature", sig));
  list = signers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].asset_id, b.asset_id);
  EXPECT_EQ(mark("signature"), b.asset_id);

  // With two signers only the first takes the profile's signature.
  ASSERT_TRUE(call("save_signer", R"({"signer":{"id":"s2","profile_id":"p1","name":"Second"}})").ok);
  // The signer made by the first import is still the default, so it takes the new image and
  // "Second" stays without one.
  const ImageAsset c = asset_of(import("signature", sig));
  list = signers();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].asset_id, c.asset_id);
  EXPECT_EQ(list[1].asset_id, std::nullopt);
}

TEST_F(ImageCommands, ASignerImageMovesTheMarkOnlyForTheDefaultSigner) {
  // The signer saved first is the default, so s1 starts as the one whose image the profile's
  // signature mark follows.
  ASSERT_TRUE(call("save_signer", R"({"signer":{"id":"s1","profile_id":"p1","name":"First"}})").ok);
  ASSERT_TRUE(call("save_signer", R"({"signer":{"id":"s2","profile_id":"p1","name":"Second"}})").ok);
  const fs::path sig = write_file("sig.png", sample_signature_png());

  const ImageAsset second = asset_of(import_signer("s2", sig, true));
  EXPECT_EQ(second.w, 240);
  EXPECT_EQ(second.h, 90);
  EXPECT_EQ(stored(second.asset_id).kind, "signature");
  EXPECT_EQ(signers()[1].asset_id, second.asset_id);
  EXPECT_EQ(mark("signature"), std::nullopt) << "the default signer has no image";

  // The mark is worked out again when the default changes: s2 already has an image, so it becomes
  // the mark without a new import.
  ASSERT_EQ(call("make_default_signer", R"({"signerId":"s2"})"), ok("null"));
  EXPECT_EQ(mark("signature"), second.asset_id);
  // s1 is no longer the default, so its new image is stored with the signer but must not move the
  // mark until s1 is made the default again.
  const ImageAsset first = asset_of(import_signer("s1", sig));
  EXPECT_EQ(mark("signature"), second.asset_id);
  ASSERT_EQ(call("make_default_signer", R"({"signerId":"s1"})"), ok("null"));
  EXPECT_EQ(mark("signature"), first.asset_id);
  ASSERT_EQ(call("delete_signer", R"({"signerId":"s1"})"), ok("null"));
  EXPECT_EQ(mark("signature"), second.asset_id) << "the mark follows the next default signer";
}

// Every refusal stores nothing.
TEST_F(ImageCommands, RefusalsComeInOrderAndStoreNothing) {
  // This is 3145728 bytes, over the cap of 2097152. The other file lies exactly on the cap, which
  // still counts as allowed.
  const fs::path big = write_size("big.png", 3 * 1024 * 1024);
  const fs::path at_bound = write_size("bound.png", kMaxImageInputBytes);
  const fs::path missing = dir_.path() / "missing.png";
  ASSERT_TRUE(call("save_signer", R"({"signer":{"id":"s1","profile_id":"p1","name":"First"}})").ok);

  struct Case {
    Answer answer;
    std::string expected;
  };
  const std::string capped = "image is 3145728 bytes; import is capped at 2097152 bytes (2 MB)";
  // Every import runs while this array is being filled, from top to bottom; the loop below only
  // compares the answers. The unknown kind "crest" shows the order: with the big file the size is
  // reported, and only with a good file does the kind itself lead to a refusal.
  const Case cases[] = {
      {.answer = import("logo", missing), .expected = "No such file or directory (os error 2)"},
      {.answer = import("logo", dir_.path()),
       .expected = "refused: " + dir_.path().string() + " is not a regular file"},
      {.answer = import("logo", "/dev/null"), .expected = "refused: /dev/null is not a regular file"},
      {.answer = import("logo", big), .expected = capped},
      {.answer = import("crest", big), .expected = capped},
      {.answer = import("crest", logo_), .expected = "refused: duplicate"},
      {.answer = import("logo", logo_, false, "nobody"), .expected = "refused: duplicate"},
      // The file is read first: a missing file outranks an unknown signer,
      // and an unknown signer outranks a file that is too large.
      {.answer = import_signer("nobody", missing), .expected = "No such file or directory (os error 2)"},
      {.answer = import_signer("nobody", big), .expected = "not found"},
      {.answer = import_signer("nobody", logo_), .expected = "not found"},
      {.answer = import_signer("nobody", at_bound), .expected = "not found"},
      {.answer = import_signer("s1", big), .expected = capped},
      {.answer = import_signer("s1", "/dev/null"), .expected = "refused: /dev/null is not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, err(c.expected));

  // A file of exactly the bound is read and handed to the decoder.
  const Answer bound = import("logo", at_bound);
  // The file passes the size check and fails only in the decoder, since its bytes are no image.
  // Only the start of the text is compared, as the rest comes from the decoder.
  EXPECT_FALSE(bound.ok);
  EXPECT_EQ(bound.text.rfind("could not read the image: ", 0), 0u) << bound.text;

  // Checked once, after all the refusals, so a row stored by any one of them would show.
  EXPECT_EQ(asset_count(), 0);
  EXPECT_EQ(mark("logo"), std::nullopt);
  EXPECT_EQ(signers().at(0).asset_id, std::nullopt);
}

TEST_F(ImageCommands, APoisonedDatabaseLockOutranksTheFile) {
  // The panic happens while the database is held and leaves its lock poisoned for the rest of the
  // host's life in this test.
  EXPECT_FALSE(call("test_panic_in_db").ok);
  // The missing file would otherwise answer "No such file or directory", so this answer shows that
  // the lock is tried before the file.
  EXPECT_EQ(import("logo", dir_.path() / "missing.png"), err("database lock poisoned"));
  EXPECT_EQ(import_signer("s1", dir_.path() / "missing.png"), err("database lock poisoned"));
  EXPECT_EQ(call("app_bootstrap"), err("database lock poisoned"));
}

// One loop fails each file and database call of an import in turn: an
// import that answers an error stores nothing, one that answers ok stores
// its one image.
TEST_F(ImageCommands, AnImportFailedAtAnyCallStoresNothing) {
  bool file_failed = false;
  // The fault hits call number n, so each turn lets the import get one call further. When n is
  // greater than the number of calls made, nothing fires and the loop ends on a run that must
  // succeed.
  for (std::uint64_t n = 1;; ++n) {
    ASSERT_LT(n, 1000u) << "the loop never reached a run without a fault";
    // Counted before the fault is set, since the count is itself made of database calls and would
    // use up the fault.
    const std::int64_t before = asset_count();
    Answer a;
    bool fired = false;
    {
      // The fault ends with this block, so the count that follows reads the real database. Whether
      // it fired has to be asked while it is still set.
      ScopedDbFault fault({.nth = n, .sites = kDbAndFileFaultSites});
      a = import("logo", logo_);
      fired = db_fault_fired();
    }
    // A fault that fired doesn't have to make the import fail. What must hold is that the answer
    // and the store agree: one new row for ok, none for an error.
    EXPECT_EQ(asset_count() - before, a.ok ? 1 : 0) << n << ": " << a.text;
    if (a == err("Input/output error (os error 5)")) file_failed = true;
    if (!fired) {
      EXPECT_TRUE(a.ok) << a.text;
      break;
    }
  }
  // Without this the loop would also pass if the faults reached only database calls and the
  // reading of the file were never tried.
  EXPECT_TRUE(file_failed) << "the file read is among the failed calls";
}

TEST(ChosenFile, ReadsOnlyRegularFilesWithinTheBound) {
  testing::TempDir dir;
  platform::Files& files = platform::real_files();
  const fs::path p = dir.path() / "f";
  std::ofstream(p) << "12345";
  // Five bytes fit a bound of five. With a bound of four the size is still reported but no bytes
  // are handed over, so a caller can name the size in its refusal.
  const ChosenFile whole = read_chosen_file(files, p.string(), 5);
  EXPECT_EQ(whole.kind, ChosenFile::Kind::Read);
  EXPECT_EQ(whole.bytes, (std::vector<std::uint8_t>{'1', '2', '3', '4', '5'}));
  const ChosenFile over = read_chosen_file(files, p.string(), 4);
  EXPECT_EQ(over.kind, ChosenFile::Kind::TooLarge);
  EXPECT_EQ(over.size, 5u);
  EXPECT_TRUE(over.bytes.empty());
  EXPECT_EQ(read_chosen_file(files, dir.path().string(), 5).kind, ChosenFile::Kind::NotRegular);
  // A link is followed and judged by what it points to, so a link to a regular file can be read.
  fs::create_symlink(p, dir.path() / "link");
  EXPECT_EQ(read_chosen_file(files, (dir.path() / "link").string(), 5).kind, ChosenFile::Kind::Read);
}

// A path was checked and then opened, so a link swapped to a pipe between
// the two hung the import for good; and a path holding a NUL was cut short
// at it, importing another file than the one named.
TEST_F(ImageCommands, APipeOrAPathHoldingANulIsNeverRead) {
  const fs::path fifo = dir_.path() / "pipe.png";
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here does. Getting an answer at all shows that the import didn't wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(import("logo", fifo), err("refused: " + fifo.string() + " is not a regular file"));
  // No signer s1 exists in this test, yet the answer is about the file, since its kind is checked
  // before the signer is looked up.
  EXPECT_EQ(import_signer("s1", fifo), err("refused: " + fifo.string() + " is not a regular file"));

  // The length is given because the literal would otherwise end at its first byte, the NUL. Cut
  // short there, the path would name the real logo and the import would succeed, so the error
  // shows that the whole path was looked at.
  const fs::path cut = fs::path(logo_.string() + std::string("\0.svg", 5));
  EXPECT_EQ(import("logo", cut), err("Invalid argument (os error 22)"));
  EXPECT_EQ(import_signer("s1", cut), err("Invalid argument (os error 22)"));
  EXPECT_EQ(asset_count(), 0);

  // A link that flips between the image and the pipe while it is read:
  // every read answers at once, with one or the other.
  const fs::path link = dir_.path() / "flip.png";
  // The new link is made under another name and renamed over the old one. Renaming replaces it in
  // one step, so the name is never missing; removing and making it again would leave a gap in
  // which a read finds no file.
  const fs::path staged = dir_.path() / "flip.next";
  fs::create_symlink(logo_, link);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // The link starts on the image, so the first swap goes to the pipe. Errors go into ec, because
    // an exception leaving the thread would end the whole program.
    for (bool to_pipe = true; !stop.load(); to_pipe = !to_pipe) {
      std::error_code ec;
      fs::create_symlink(to_pipe ? fifo : logo_, staged, ec);
      fs::rename(staged, link, ec);
    }
  });
  int read = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    // Called directly and not through an import, so that the 300 reads follow each other quickly,
    // without decoding or storing, and meet the swaps at many different moments.
    const ChosenFile f = read_chosen_file(platform::real_files(), link.string(), kMaxImageInputBytes);
    if (f.kind == ChosenFile::Kind::Read) ++read;
    if (f.kind == ChosenFile::Kind::NotRegular) ++refused;
  }
  // The flag must be set before the join, or the thread would go on swapping and the join would
  // never return.
  stop = true;
  swapper.join();
  // How the reads split between the two depends on the timing, so only the sum is checked: any
  // third outcome, such as a failed open, would leave it below 300.
  EXPECT_EQ(read + refused, 300);
}

}  // namespace
}  // namespace quorvane
