/*
 * Exercises the signers of a profile and the signature mark that must follow the default signer,
 * meaning the first one in list order. Tests build state through the signer functions, then use
 * direct SQL for columns those functions would not set to the wanted value. Changes made by direct
 * SQL bypass the mark, so a test that depends on it calls the sync function afterwards. Results
 * are compared as short strings, or as snapshots of all rows where nothing may change. The closing
 * test closes the fixture's connection and repeats four of the writes under injected faults.
 */
#include "db/signers.h"

#include <gtest/gtest.h>

#include <limits>

#include "db/assets.h"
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

// Leaves title, image and order at their defaults; a test sets them afterwards when it needs them.
Signer signer(std::string id, std::string profile_id, std::string name) {
  return Signer{.id = std::move(id), .profile_id = std::move(profile_id), .name = std::move(name)};
}

class Signers : public ::testing::Test {
 protected:
  // Signers refer to a profile, so both must exist before a test saves one. The second profile
  // serves to show that orders, lookups and marks stay within their own profile.
  void SetUp() override {
    file_.add_profile("p1");
    file_.add_profile("p2");
  }
  Connection& db() { return file_.db(); }

  // Adds an asset of kind signature for the profile, with a fixed id.
  void add_asset(const std::string& id, const std::string& profile_id = "p1") {
    // The bytes are no real image. The row is inserted directly, without the image normalising
    // that the image setter depends on.
    const AssetRow a{.id = id,
                     .profile_id = profile_id,
                     .kind = "signature",
                     .bytes = {1, 2},
                     .mime = "image/png",
                     .w = 1,
                     .h = 1};
    ASSERT_EQ(outcome(insert_asset_row(db(), a, 1)), "ok");
  }
  // A failed assertion here ends only this helper, so the calling test runs on; the id in the
  // message tells which save failed.
  void save(const Signer& s) { ASSERT_EQ(outcome(save_signer_row(db(), s)), "ok") << s.id; }
  // "id:sort_order:asset" for each signer of the profile, in signer order.
  std::vector<std::string> listed(std::string_view profile_id) {
    std::vector<std::string> out;
    const std::vector<Signer> signers = select_signers_by_profile(db(), profile_id).value();
    for (const Signer& s : signers) {
      out.push_back(s.id + ":" + std::to_string(s.sort_order) + ":" + s.asset_id.value_or("-"));
    }
    return out;
  }
  // Reads the stored mark and does not work it out from the signers, so a mark that was not
  // synchronised shows up as a stale value.
  std::string mark(std::string_view profile_id) {
    return select_profile_mark_asset_id(db(), profile_id, "signature").value().value_or("none");
  }
  DbFile file_;
};

TEST_F(Signers, ListOrderIsSortOrderThenCreationThenInsertion) {
  // tie_b is saved before tie_a on purpose: they end up with equal order and creation time, and
  // sorting by id would swap them.
  for (const char* id : {"s3", "sm1", "s0", "tie_b", "tie_a"}) save(signer(id, "p1", id));
  ASSERT_TRUE(db().execute_batch(
      "UPDATE signers SET sort_order = 3 WHERE id = 's3';"
      "UPDATE signers SET sort_order = -1 WHERE id = 'sm1';"
      "UPDATE signers SET sort_order = 0, created_at = 50 WHERE id = 's0';"
      "UPDATE signers SET sort_order = 0, created_at = 60 WHERE id IN ('tie_b', 'tie_a');"));
  EXPECT_EQ(listed("p1"),
            (std::vector<std::string>{"sm1:-1:-", "s0:0:-", "tie_b:0:-", "tie_a:0:-", "s3:3:-"}));
  // An unknown profile gives an empty list, not an error.
  EXPECT_EQ(listed("nobody"), std::vector<std::string>{});
}

TEST_F(Signers, SaveTrimsAndPlacesNewSignersLast) {
  Signer first = signer("a", "p1", " \t Ann Lee\xc2\xa0");
  first.title = "   ";
  // A new signer takes neither image nor order from the caller. The stored row has no image, and
  // order 0 because the profile had no signers yet, despite the -40 given here.
  first.asset_id = "ignored";
  first.sort_order = -40;
  const Signer stored = save_signer_row(db(), first).value();
  EXPECT_EQ(stored, (Signer{.id = "a",
                            .profile_id = "p1",
                            .name = "Ann Lee",
                            .title = std::nullopt,
                            .asset_id = std::nullopt,
                            .sort_order = 0}));
  Signer second = signer("b", "p1", "Bo");
  second.title = "  Director ";
  EXPECT_EQ(save_signer_row(db(), second).value().title, "Director");
  // Places are counted for each profile: p1 already holds orders 0 and 1, yet this signer gets 0.
  // An empty name is accepted.
  save(signer("c", "p2", ""));  // another profile's first signer
  EXPECT_EQ(listed("p1"), (std::vector<std::string>{"a:0:-", "b:1:-"}));
  EXPECT_EQ(listed("p2"), (std::vector<std::string>{"c:0:-"}));
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM signers WHERE created_at = updated_at"), 3);
}

TEST_F(Signers, SaveOfAStoredSignerChangesNameAndTitleOnly) {
  add_asset("img");
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  // These columns get values that a rewrite by the save below would disturb: it would otherwise
  // have no image, order 1 and a recent creation time.
  ASSERT_TRUE(db().execute(
      "UPDATE signers SET asset_id = 'img', sort_order = 9, created_at = 5 WHERE id = 'b'"));
  Signer again = signer("b", "p1", " Bob ");
  again.title = "CFO";
  const Signer stored = save_signer_row(db(), again).value();
  // The returned signer carries the stored image and order, although the one passed in had
  // neither.
  EXPECT_EQ(stored, (Signer{.id = "b",
                            .profile_id = "p1",
                            .name = "Bob",
                            .title = "CFO",
                            .asset_id = "img",
                            .sort_order = 9}));
  EXPECT_EQ(int_of(db(), "SELECT created_at FROM signers WHERE id = 'b'"), 5);
}

TEST_F(Signers, Refusals) {
  save(signer("a", "p1", "Ann"));
  // Taken after the one valid save, so the comparison at the end proves that none of the refused
  // calls left a change.
  const auto before = testing::all_rows(db());
  // A signer never moves to another profile.
  EXPECT_EQ(outcome(save_signer_row(db(), signer("a", "p2", "Ann"))), "not found");
  // The profile does not exist. Constraint failures of every kind share the "duplicate" text, so
  // the wording does not mean that the id was taken.
  EXPECT_EQ(outcome(save_signer_row(db(), signer("n", "nobody", "Ann"))), "refused: duplicate");
  EXPECT_EQ(outcome(delete_signer_row(db(), "zz")), "not found");
  EXPECT_EQ(outcome(make_signer_default(db(), "zz")), "not found");
  EXPECT_EQ(outcome(select_signer_by_id(db(), "zz")), "not found");
  EXPECT_EQ(outcome(set_signer_image(db(), "zz", kPng, WhiteTransparent::No)), "not found");
  // The expected text comes from the normaliser itself, so this checks that its error is passed on
  // unchanged without fixing the wording here.
  EXPECT_EQ(outcome(set_signer_image(db(), "a", std::vector<std::uint8_t>{1, 2, 3},
                                     WhiteTransparent::No)),
            normalise_asset_image(std::vector<std::uint8_t>{1, 2, 3}, WhiteTransparent::No)
                .error()
                .text());
  EXPECT_EQ(testing::all_rows(db()), before);
}

// Orders are never renumbered: at the end of the 64-bit range a new signer
// or a new default is refused rather than wrapped round.
TEST_F(Signers, OrdersAtTheEndOfTheRangeAreRefused) {
  save(signer("a", "p1", "Ann"));
  // A new signer goes one past the highest order, which has no 64-bit value when the highest is
  // already the maximum.
  ASSERT_TRUE(
      db().execute("UPDATE signers SET sort_order = ?1", std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(outcome(save_signer_row(db(), signer("b", "p1", "Bo"))),
            "sqlite error: Integer 9223372036854775807 out of range at index 0, name: sort_order");
  // A new default goes one below the lowest order, so the minimum is the matching limit at the
  // other end.
  ASSERT_TRUE(
      db().execute("UPDATE signers SET sort_order = ?1", std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(outcome(make_signer_default(db(), "a")),
            "sqlite error: Integer -9223372036854775808 out of range at index 0, name: sort_order");
  // The list also shows that the refused signer b was not stored and that a kept its order.
  EXPECT_EQ(listed("p1"), std::vector<std::string>{"a:-9223372036854775808:-"});
}

TEST_F(Signers, TheSignatureMarkFollowsTheDefaultSigner) {
  add_asset("img_b");
  add_asset("img_c");
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  ASSERT_TRUE(db().execute("UPDATE signers SET asset_id = 'img_b' WHERE id = 'b'"));
  // Starts with a mark that belongs to no signer. The sync must clear it, because default signer a
  // has no image, and must not fall back to b's.
  ASSERT_EQ(outcome(upsert_profile_mark(db(), "p1", "signature", "img_c")), "ok");

  // Only the default signer counts, even when a later one has an image.
  ASSERT_EQ(outcome(sync_profile_signature_mark(db(), "p1")), "ok");
  EXPECT_EQ(mark("p1"), "none");

  // The new default gets the lowest order minus one, here 0 - 1 = -1, and the other signers keep
  // theirs. The mark is updated by the same call.
  ASSERT_EQ(outcome(make_signer_default(db(), "b")), "ok");
  EXPECT_EQ(listed("p1"), (std::vector<std::string>{"b:-1:img_b", "a:0:-"}));
  EXPECT_EQ(mark("p1"), "img_b");
  // Repeating the call for the current default is no special case: the order drops again, from -1
  // to -2.
  ASSERT_EQ(outcome(make_signer_default(db(), "b")), "ok");
  EXPECT_EQ(listed("p1"), (std::vector<std::string>{"b:-2:img_b", "a:0:-"}));

  // Signer a moves to -2 - 1 = -3. It has no image, so the mark is cleared and does not stay on
  // b's.
  ASSERT_EQ(outcome(make_signer_default(db(), "a")), "ok");
  EXPECT_EQ(listed("p1"), (std::vector<std::string>{"a:-3:-", "b:-2:img_b"}));
  EXPECT_EQ(mark("p1"), "none");

  // A profile without signers and without a mark is left as it is.
  const auto before = testing::all_rows(db());
  ASSERT_EQ(outcome(sync_profile_signature_mark(db(), "p2")), "ok");
  EXPECT_EQ(testing::all_rows(db()), before);
}

TEST_F(Signers, DeletingMovesTheDefaultAndClearsDraftsOnly) {
  add_asset("img_a");
  add_asset("img_b");
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  // Joining 'img_' and the id gives each signer its own image, img_a and img_b. The document type
  // is there for the documents below to refer to.
  ASSERT_TRUE(
      db().execute_batch("UPDATE signers SET asset_id = 'img_' || id;"
                         "INSERT INTO doc_types(id, profile_id, name, prefix, purpose, "
                         "layout_json, created_at, updated_at) "
                         "VALUES ('t', 'p1', 'Invoice', 'INV-', 'sales', '{}', 1, 1);"));
  // The status doubles as the document id, which gives one document per status, all signed by a.
  for (const char* status : {"draft", "issued", "sent", "void"}) {
    ASSERT_TRUE(db().execute(
        "INSERT INTO documents(id, profile_id, type_id, status, party_json, currency, issue_date, "
        "lines_json, layout_snapshot_json, created_at, updated_at, signer_id) "
        "VALUES (?1, 'p1', 't', ?1, '{}', 'EUR', '2026-01-01', '[]', '{}', 1, 1, 'a')",
        status));
  }
  // The images were set by direct SQL, so the mark has to be brought in line before the delete can
  // be seen to move it.
  ASSERT_EQ(outcome(sync_profile_signature_mark(db(), "p1")), "ok");
  EXPECT_EQ(mark("p1"), "img_a");

  ASSERT_EQ(outcome(delete_signer_row(db(), "a")), "ok");
  // Signer b becomes the default by being first in the list; its order stays 1, as the gap is not
  // closed.
  EXPECT_EQ(listed("p1"), std::vector<std::string>{"b:1:img_b"});
  EXPECT_EQ(mark("p1"), "img_b");
  // Only the draft loses its signer. The other documents keep the id of a signer that no longer
  // exists, so code that reads signer_id must cope with a missing row.
  EXPECT_EQ(rows_of(db(), "SELECT status, signer_id FROM documents ORDER BY rowid"),
            (std::vector<std::string>{"draft|NULL", "issued|a", "sent|a", "void|a"}));
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM assets WHERE id = 'img_a'"), 1) << "the image stays";
  // An issued document naming the deleted signer is signed by the default.
  EXPECT_EQ(resolve_document_signer(db(), "p1", std::string("a")).value()->id, "b");

  ASSERT_EQ(outcome(delete_signer_row(db(), "b")), "ok");
  EXPECT_EQ(mark("p1"), "none");
  // With no signer left to fall back on, the lookup still succeeds but holds no signer.
  EXPECT_FALSE(resolve_document_signer(db(), "p1", std::string("a")).value().has_value());
}

TEST_F(Signers, ADocumentsSignerIsItsOwnWhileItBelongsToTheProfile) {
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  save(signer("x", "p2", "Xi"));
  // Resolves for p1 throughout. A missing id, an unknown one and one from another profile all fall
  // back to a, the default.
  const auto resolved = [&](std::optional<std::string> id) {
    const auto s = resolve_document_signer(db(), "p1", id).value();
    return s ? s->id : std::string("none");
  };
  EXPECT_EQ(resolved("b"), "b");
  EXPECT_EQ(resolved(std::nullopt), "a");
  EXPECT_EQ(resolved("x"), "a") << "a signer of another profile is not taken";
  EXPECT_EQ(resolved("gone"), "a");
}

TEST_F(Signers, AnImportedSignatureGoesToTheDefaultSignerOrMakesOne) {
  add_asset("img1");
  add_asset("img2");
  // The profile has no signers yet, so this call makes one with an empty name to carry the image.
  ASSERT_EQ(outcome(insert_signer_for_signature(db(), "p1", "img1", 77)), "ok");
  const std::vector<Signer> made = select_signers_by_profile(db(), "p1").value();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].id.size(), 36u);
  // The id is generated, so it is copied into the expected value and only its length is checked.
  EXPECT_EQ(made[0], (Signer{.id = made[0].id,
                             .profile_id = "p1",
                             .name = "",
                             .title = std::nullopt,
                             .asset_id = "img1",
                             .sort_order = 0}));
  EXPECT_EQ(mark("p1"), "none") << "the mark is the caller's business";

  save(signer("z", "p1", "Zoe"));
  // Now a default exists, so its image is replaced and no signer is added. Zoe is later in the
  // order and stays without one.
  ASSERT_EQ(outcome(insert_signer_for_signature(db(), "p1", "img2", 88)), "ok");
  EXPECT_EQ(listed("p1"), (std::vector<std::string>{made[0].id + ":0:img2", "z:1:-"}));
  // The last argument becomes the row's update time: 88 here replaces the 77 of the first call.
  EXPECT_EQ(int_of(db(), "SELECT updated_at FROM signers WHERE asset_id = 'img2'"), 88);
  // An image id without an asset row breaks a constraint, which is reported with the same text as
  // a duplicate.
  EXPECT_EQ(outcome(insert_signer_for_signature(db(), "p1", "no_such_asset", 1)),
            "refused: duplicate");
}

TEST_F(Signers, ASecondImageAddsAnAssetAndMovesTheMark) {
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  // One call stores the asset, points the signer at it and, as a is the default, moves the mark
  // too.
  const AssetRow first = set_signer_image(db(), "a", kPng, WhiteTransparent::No).value();
  EXPECT_EQ(first.kind, "signature");
  EXPECT_EQ(first.profile_id, "p1");
  EXPECT_EQ(first.mime, "image/png");
  EXPECT_EQ(select_asset_by_id(db(), first.id).value(), first);
  EXPECT_EQ(mark("p1"), first.id);

  const AssetRow second = set_signer_image(db(), "a", kPng, WhiteTransparent::Yes).value();
  EXPECT_EQ(select_signer_by_id(db(), "a").value().asset_id, second.id);
  EXPECT_EQ(mark("p1"), second.id);
  // Replacing an image does not delete the old asset: both rows remain and only the references
  // move.
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM assets"), 2);

  // An image of a signer that is not the default leaves the mark alone.
  ASSERT_EQ(outcome(set_signer_image(db(), "b", kPng, WhiteTransparent::No)), "ok");
  EXPECT_EQ(mark("p1"), second.id);
}

TEST(SignerText, TrimmingAndSnapshots) {
  // Only the ends are trimmed, including a space outside ASCII; the double space inside the name
  // stays. A blank title becomes no title, whereas a blank name becomes an empty string.
  const TrimmedSigner t = trim_signer_name_title("\u3000 Ann  Lee \n", std::string(" \t "));
  EXPECT_EQ(t.name, "Ann  Lee");
  EXPECT_FALSE(t.title.has_value());
  EXPECT_EQ(trim_signer_name_title("  ", std::nullopt).name, "");
  EXPECT_EQ(trim_signer_name_title("A", std::string(" Chair ")).title, "Chair");

  const Signer s{.id = "s1",
                 .profile_id = "p",
                 .name = "  Ann ",
                 .title = "   ",
                 .asset_id = "x",
                 .sort_order = 4};
  // The snapshot does its own trimming, so it holds even for a signer that never went through a
  // save. Profile, image and order are left out.
  EXPECT_EQ(make_signer_snapshot(s),
            (SignerSnap{.id = "s1", .name = "Ann", .title = std::nullopt}));
}

TEST_F(Signers, UnreadableRowsFailTheList) {
  save(signer("a", "p1", "Ann"));
  // SQLite keeps text that does not convert to a number, so the row is stored and fails only when
  // read. One such row fails the whole list, and the signer lookup passes the same error on.
  ASSERT_TRUE(db().execute("UPDATE signers SET sort_order = 'first'"));
  EXPECT_EQ(outcome(select_signers_by_profile(db(), "p1")),
            "sqlite error: Invalid column type Text at index: 5, name: sort_order");
  EXPECT_EQ(outcome(resolve_document_signer(db(), "p1", std::nullopt)),
            "sqlite error: Invalid column type Text at index: 5, name: sort_order");
}

// Each signer write and its mark resynchronisation stand together.
TEST_F(Signers, WritesAreAllOrNothing) {
  add_asset("img_a");
  add_asset("img_b");
  save(signer("a", "p1", "Ann"));
  save(signer("b", "p1", "Bo"));
  ASSERT_TRUE(db().execute("UPDATE signers SET asset_id = 'img_' || id"));
  // The mark starts at img_a, so the checks below that expect img_b can pass only if the write
  // moved it.
  ASSERT_EQ(outcome(sync_profile_signature_mark(db(), "p1")), "ok");
  // The loops are given the path and not this connection, so the fixture lets go of the file
  // first.
  file_.close();

  testing::fault_loop(
      file_.path(),
      [](Connection& db) { return error_of(save_signer_row(db, signer("c", "p1", "Cy"))); },
      [](Connection& db) {
        // Orders 0 and 1 are taken by a and b, so the new signer must land on 2.
        EXPECT_EQ(testing::int_of(db, "SELECT sort_order FROM signers WHERE id = 'c'"), 2);
      });
  testing::fault_loop(
      file_.path(), [](Connection& db) { return error_of(make_signer_default(db, "b")); },
      [](Connection& db) {
        EXPECT_EQ(testing::rows_of(db, "SELECT asset_id FROM profile_marks"),
                  std::vector<std::string>{"img_b"});
      });
  // Deleting the default must carry the mark over to b in the same piece of work.
  testing::fault_loop(
      file_.path(), [](Connection& db) { return error_of(delete_signer_row(db, "a")); },
      [](Connection& db) {
        EXPECT_EQ(testing::rows_of(db, "SELECT asset_id FROM profile_marks"),
                  std::vector<std::string>{"img_b"});
      });
  // This loop needs signer a, which the previous one deletes, and needs it as the default, which
  // an earlier one changes. Each loop therefore has to start from the file as it was when closed.
  testing::fault_loop(
      file_.path(),
      [](Connection& db) {
        return error_of(set_signer_image(db, "a", kPng, WhiteTransparent::No));
      },
      [](Connection& db) {
        // The new asset's id is not known beforehand, so the join checks that the mark and the
        // signer name the same asset.
        EXPECT_EQ(testing::int_of(db,
                                  "SELECT COUNT(*) FROM profile_marks m JOIN signers s "
                                  "ON s.asset_id = m.asset_id WHERE s.id = 'a'"),
                  1);
      });
}

}  // namespace
}  // namespace quorvane
