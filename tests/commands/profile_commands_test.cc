// Profiles and their document types through the host: what a new profile
// brings, the active-profile fallback, and the built-in kinds a profile
// lacks. The answers with ids the back end makes are read back as records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "db/profiles.h"
#include "db/types.h"
#include "i18n/current_language.h"
#include "json/json.h"
#include "model/doctype.h"
#include "model/doctype_json.h"
#include "test_support.h"

namespace quorvane {
namespace {

using testing::err;
using testing::ok;

// Arguments for save_profile in which the id alone varies. The id is spliced in unescaped, so
// callers must pass plain text without quotes or backslashes.
std::string profile_json(std::string_view id) {
  return R"({"profile":{"id":")" + std::string(id) +
         R"(","display_name":"D","legal_name":"L","is_company":true,"currency":"EUR","due_in_days":0,)"
         R"("paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}})";
}

// Opens a host for every test and offers two ways in: call() runs commands as a client would,
// while sql() changes the same database underneath, for states the commands do not make. The
// helpers parse the answers so that tests compare records and ids, not JSON text.
class ProfileCommands : public testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    open_host();
  }
  void TearDown() override {
    // One test switches the interface to Spanish while others expect English names, so the
    // language is put back before the next test starts.
    store_current_language("en");
    HostTest::TearDown();
  }

  // A failed ASSERT in a helper ends the helper, not the test that called it; the test goes on
  // with the failure recorded.
  void save_profile(std::string_view id) { ASSERT_EQ(call("save_profile", profile_json(id)), ok("null")); }

  // Returns a value, so it cannot use ASSERT: a refused or unreadable answer is recorded as a
  // failure and gives an empty list, which then fails the caller's size check.
  std::vector<DocType> types(std::string_view profile, bool archived = false) {
    const auto a = call("list_types", R"({"profileId":")" + std::string(profile) + R"(","includeArchived":)" +
                                          (archived ? "true" : "false") + "}");
    EXPECT_TRUE(a.ok) << a.text;
    auto list = json::from_json_text<std::vector<DocType>>(a.text);
    EXPECT_TRUE(list) << list.error().message;
    return list ? *list : std::vector<DocType>{};
  }

  // SQL the commands cannot do (archiving), run as the test's own setup.
  void sql(std::string_view statement) {
    // The guard is released when the helper returns, before the test's next command.
    auto guard = host_->state().db.lock();
    ASSERT_TRUE(guard);
    ASSERT_TRUE(guard->connection().execute_batch(statement));
  }

  std::string bootstrap_active() {
    const auto a = call("app_bootstrap");
    EXPECT_TRUE(a.ok) << a.text;
    auto v = json::parse_value(a.text);
    const json::Value* id = v ? v->find("active_profile_id") : nullptr;
    // An unreadable answer, a missing member and a JSON null all come back as the text "null";
    // otherwise the result is the id itself.
    return id == nullptr || id->is_null() ? "null" : id->as_string();
  }
};

TEST_F(ProfileCommands, ANewProfileGetsTheNineKindsInTheInterfaceLanguage) {
  // Must come before the profile is saved, because the types take their names when they are made.
  ASSERT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"es"})"), ok("null"));
  save_profile("p1");
  const auto list = types("p1");
  ASSERT_EQ(list.size(), 9u);
  std::vector<std::string> names;
  for (const auto& t : list) {
    EXPECT_EQ(t.profile_id, "p1");
    names.push_back(t.name);
  }
  std::vector<std::string> expected;
  for (BuiltinType kind : kNewProfileBuiltinOrder) expected.push_back(make_builtin_doc_type("p1", kind, "es").name);
  EXPECT_EQ(names, expected) << "letter first, blank last, named in Spanish";
  // Shows that the Spanish check means something: if make_builtin_doc_type ignored its language,
  // the comparison above would hold for English names too.
  EXPECT_NE(names, [&] {
    std::vector<std::string> en;
    for (BuiltinType kind : kNewProfileBuiltinOrder) en.push_back(make_builtin_doc_type("p1", kind, "en").name);
    return en;
  }());

  // Saving it again changes fields only: same types, same creation time.
  sql("UPDATE profiles SET created_at = 12345 WHERE id = 'p1'");
  ASSERT_EQ(call("save_profile", profile_json("p1")), ok("null"));
  EXPECT_EQ(types("p1"), list);
  // Taken after the last command, since this guard is held until the test body ends.
  auto guard = host_->state().db.lock();
  ASSERT_TRUE(guard);
  auto stmt = guard->connection().prepare("SELECT created_at FROM profiles WHERE id = 'p1'");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value());
  // 12345 was written by SQL, so a save that stamped the row again would show even if both saves
  // fell within one second.
  EXPECT_EQ(stmt->read_i64(0).value(), 12345);
}

TEST_F(ProfileCommands, TheActiveProfileFallsBackToTheOldestUnarchivedOne) {
  save_profile("p1");
  save_profile("p2");
  // Fixed times make p1 the oldest whatever the clock gave when the two were saved.
  sql("UPDATE profiles SET created_at = 100 WHERE id = 'p1';"
      "UPDATE profiles SET created_at = 200 WHERE id = 'p2';");
  // An archived profile may be chosen, but does not stay active.
  sql("UPDATE profiles SET archived = 1 WHERE id = 'p1'");
  ASSERT_EQ(call("set_active_profile", R"({"profileId":"p1"})"), ok("null"));
  // p1 is older (100 against 200) and was just chosen, but it is archived, so the fallback passes
  // it over and takes p2.
  EXPECT_EQ(bootstrap_active(), "p2");
  // A new profile does not displace a valid choice, even when it is older.
  save_profile("p0");
  sql("UPDATE profiles SET created_at = 50 WHERE id = 'p0'");
  // p0, at 50, is now the oldest unarchived profile. Getting p2 shows that the earlier fallback is
  // kept as the choice and not worked out afresh at each start.
  EXPECT_EQ(bootstrap_active(), "p2");
  // With every profile archived nothing can be active and the stored
  // choice stays.
  sql("UPDATE profiles SET archived = 1");
  EXPECT_EQ(bootstrap_active(), "null");
  EXPECT_EQ(call("list_profiles", R"({"includeArchived":false})"), ok("[]"));
  sql("UPDATE profiles SET archived = 0 WHERE id = 'p2'");
  EXPECT_EQ(bootstrap_active(), "p2");
}

TEST_F(ProfileCommands, ArchivedTypesAreListedOnlyWhenAskedAndDoNotCountAsPresent) {
  save_profile("p1");
  // Read before the archiving, to compare with the later lists.
  const auto all = types("p1");
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(call("missing_builtin_types", R"({"profileId":"p1"})"), ok("[]"));
  // With nothing missing the command still succeeds and answers an empty list of created types.
  EXPECT_EQ(call("add_missing_builtin_types", R"({"profileId":"p1"})"), ok("[]"));

  sql("UPDATE doc_types SET archived = 1 WHERE profile_id = 'p1' AND builtin = 'letter'");
  EXPECT_EQ(types("p1").size(), 8u);
  EXPECT_EQ(types("p1", true), all) << "archived types keep their place";
  // The letter comes first in a new profile, so the front of the full list is the type just
  // archived.
  const auto archived_letter = all.front();
  auto got = call("get_type", R"({"id":")" + archived_letter.id + R"("})");
  EXPECT_EQ(got, ok(write_doc_type_json(archived_letter)));

  EXPECT_EQ(call("missing_builtin_types", R"({"profileId":"p1"})"), ok(R"(["letter"])"));
  const auto added = call("add_missing_builtin_types", R"({"profileId":"p1"})");
  ASSERT_TRUE(added.ok) << added.text;
  auto created = json::from_json_text<std::vector<DocType>>(added.text);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->size(), 1u);
  EXPECT_EQ(created->front().name, make_builtin_doc_type("p1", BuiltinType::letter, "en").name);
  // A different id shows that a new type was made and the archived one was not brought back.
  EXPECT_NE(created->front().id, archived_letter.id);
  // Eight unarchived types plus the new letter.
  EXPECT_EQ(types("p1").size(), 9u);
  EXPECT_EQ(call("missing_builtin_types", R"({"profileId":"p1"})"), ok("[]"));
}

TEST_F(ProfileCommands, ATypeNamedLikeAKindInAnyLanguageCountsAsThatKind) {
  save_profile("p1");
  sql("UPDATE doc_types SET archived = 1 WHERE profile_id = 'p1' AND builtin IN ('letter', 'certificate')");
  EXPECT_EQ(call("missing_builtin_types", R"({"profileId":"p1"})"), ok(R"(["letter","certificate"])"));

  // The French name of the letter kind, in capitals, on a type of the user.
  std::string name = make_builtin_doc_type("p1", BuiltinType::letter, "fr").name;
  // Goes byte by byte through unsigned char, because std::toupper is undefined for negative
  // values; in the C locale only ASCII letters change.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  // Built from the blank kind, which the profile already has, so that its name alone can make it
  // count as a letter.
  DocType custom = make_builtin_doc_type("p1", BuiltinType::blank, "en");
  custom.id = "custom-letter";
  custom.name = name;
  ASSERT_EQ(call("save_type", R"({"docType":)" + write_doc_type_json(custom) + "}"), ok("null"));
  // Both kinds were missing before the save; now the certificate alone is, so the match ignores
  // the case of the name and the interface language.
  EXPECT_EQ(call("missing_builtin_types", R"({"profileId":"p1"})"), ok(R"(["certificate"])"));
  const auto added = call("add_missing_builtin_types", R"({"profileId":"p1"})");
  ASSERT_TRUE(added.ok) << added.text;
  auto created = json::from_json_text<std::vector<DocType>>(added.text);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->size(), 1u);
  EXPECT_EQ(created->front().name, make_builtin_doc_type("p1", BuiltinType::certificate, "en").name);
}

}  // namespace
}  // namespace quorvane
