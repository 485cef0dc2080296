/*
 * Checks how counterparty rows are written, read, listed, searched and archived by running the row
 * functions on a database held by the fixture. Each fixture test starts by adding two profiles,
 * writes parties through those functions, then compares either the value read back or the raw
 * columns fetched with SQL. Results are flattened to short texts such as "ok" or "not found", so a
 * mismatch prints the reason. Where a time must be seen to move, the stored one is first set to a
 * small known number.
 */
#include "db/parties.h"

#include <gtest/gtest.h>

#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::int_of;
using testing::outcome;
using testing::rows_of;

// Fields not named here keep their defaults, which the read-back test shows stored as NULL, with
// {} for the address and 0 for archived.
Party party(std::string id, std::string profile_id, std::string name) {
  return Party{.id = std::move(id), .profile_id = std::move(profile_id), .name = std::move(name)};
}

// Fills the optional fields with values that are easy to lose: quotes and a newline that JSON must
// escape, an empty region that must stay in the address, and due terms of 0, which must not turn
// into NULL.
Party full_party() {
  Party p = party("f", "p1", "Full & Co");
  p.address = Address{.line1 = "1 \"Quay\"",
                      .line2 = "Unit\n2",
                      .city = "Cork",
                      .region = "",
                      .postcode = "T12",
                      .country = "IE"};
  p.email = "a@b.test";
  p.phone = "+353";
  p.tax_id = "IE1";
  p.default_currency = "EUR";
  p.default_due_terms = 0;
  p.notes = "pays late";
  p.archived = true;
  return p;
}

class Parties : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.add_profile("p1");
    file_.add_profile("p2");
  }
  Connection& db() { return file_.db(); }
  // Stamps the row with time 1, so a later change shows as a larger number. A failed assertion
  // here returns from this helper only; the calling test carries on.
  void add(std::string id, std::string name, bool archived = false, std::string profile = "p1") {
    Party p = party(std::move(id), std::move(profile), std::move(name));
    p.archived = archived;
    ASSERT_EQ(outcome(insert_party_row(db(), p, 1)), "ok");
  }
  // A failed read becomes a one-item list holding its error text, so it can't pass for an empty
  // result.
  static std::vector<std::string> names(const DbResult<std::vector<Party>>& r) {
    std::vector<std::string> out;
    if (!r) return {outcome(r)};
    for (const Party& p : *r) out.push_back(p.name);
    return out;
  }
  DbFile file_;
};

TEST_F(Parties, RowsReadBackAsWritten) {
  const Party full = full_party();
  const Party bare = party("b", "p1", "");
  ASSERT_EQ(outcome(insert_party_row(db(), full, 100)), "ok");
  ASSERT_EQ(outcome(insert_party_row(db(), bare, 200)), "ok");
  EXPECT_EQ(select_party_by_id(db(), "f").value(), full);
  EXPECT_EQ(select_party_by_id(db(), "b").value(), bare);
  // Reading back through the same code could hide a mistake made both ways, so the raw columns are
  // compared too. They show an empty name kept as empty text, while unset optionals are NULL. With
  // no edit time given, all three trailing times take the insert's time.
  EXPECT_EQ(
      rows_of(db(), "SELECT * FROM counterparties ORDER BY rowid"),
      (std::vector<std::string>{
          "f|p1|Full & Co|{\"line1\":\"1 \\\"Quay\\\"\",\"line2\":\"Unit\\n2\",\"city\":\"Cork\","
          "\"region\":\"\",\"postcode\":\"T12\",\"country\":\"IE\"}|a@b.test|+353|IE1|EUR|0|pays "
          "late|1|100|100|100",
          "b|p1||{}|NULL|NULL|NULL|NULL|NULL|NULL|0|200|200|200"}));
}

TEST_F(Parties, SaveInsertsOrUpdatesKeepingProfileAndCreation) {
  Party p = party("x", "p1", "Acme");
  ASSERT_EQ(outcome(save_party_row(db(), p)), "ok");
  EXPECT_EQ(int_of(db(), "SELECT created_at = updated_at FROM counterparties"), 1);
  // Saving stamps a time the test can't predict, so both times are set back to 5: creation must
  // stay there and the update time must pass it.
  ASSERT_TRUE(db().execute("UPDATE counterparties SET created_at = 5, updated_at = 5"));

  Party changed = full_party();
  changed.id = "x";
  // The save succeeds but ignores the new profile; p1 is put back below only to build the expected
  // value.
  changed.profile_id = "p2";
  ASSERT_EQ(outcome(save_party_row(db(), changed)), "ok");
  changed.profile_id = "p1";
  EXPECT_EQ(select_party_by_id(db(), "x").value(), changed);
  EXPECT_EQ(int_of(db(), "SELECT created_at FROM counterparties"), 5);
  EXPECT_GT(int_of(db(), "SELECT updated_at FROM counterparties"), 5);
}

// A restore keeps whichever copy of a party the user edited later, so a
// save and an archive both move its edit time, and a restore's write keeps
// the time it is given.
TEST_F(Parties, SavesAndArchivesCountAsEdits) {
  ASSERT_EQ(outcome(insert_party_row(db(), party("x", "p1", "Acme"), 5, 3)), "ok");
  EXPECT_EQ(rows_of(db(), "SELECT created_at, edited_at FROM counterparties"), std::vector<std::string>{"5|3"});
  ASSERT_EQ(outcome(set_party_archived(db(), "x", true)), "ok");
  EXPECT_GT(int_of(db(), "SELECT edited_at FROM counterparties"), 5);
  // Writes over the existing row x; the 7 also gives the save below a known time to exceed.
  ASSERT_EQ(outcome(write_party_row(db(), party("x", "p1", "Acme Ltd"), 7)), "ok");
  EXPECT_EQ(int_of(db(), "SELECT edited_at FROM counterparties"), 7);
  ASSERT_EQ(outcome(save_party_row(db(), party("x", "p1", "Acme"))), "ok");
  EXPECT_GT(int_of(db(), "SELECT edited_at FROM counterparties"), 7);
}

TEST_F(Parties, Refusals) {
  add("x", "Acme");
  const auto before = testing::all_rows(db());
  EXPECT_EQ(outcome(insert_party_row(db(), party("x", "p1", "Again"), 1)), "refused: duplicate");
  // The id y is free and no profile "nobody" exists, so a missing profile gives the same outcome
  // as a taken id.
  EXPECT_EQ(outcome(save_party_row(db(), party("y", "nobody", "Ghost"))), "refused: duplicate");
  EXPECT_EQ(outcome(select_party_by_id(db(), "y")), "not found");
  EXPECT_EQ(outcome(set_party_archived(db(), "y", true)), "not found");
  // Comparing full dumps shows that none of the refused calls left a partial change.
  EXPECT_EQ(testing::all_rows(db()), before);
}

TEST_F(Parties, ArchivingHidesFromTheActiveLists) {
  add("a", "Acme");
  add("b", "Beta");
  ASSERT_EQ(outcome(set_party_archived(db(), "a", true)), "ok");
  ASSERT_EQ(outcome(set_party_archived(db(), "a", true)), "ok") << "archiving twice is no error";
  EXPECT_GT(int_of(db(), "SELECT updated_at FROM counterparties WHERE id = 'a'"), 1);
  // The last argument adds archived parties to the active ones; true doesn't mean archived only.
  EXPECT_EQ(names(select_parties_by_profile(db(), "p1", false)), std::vector<std::string>{"Beta"});
  EXPECT_EQ(names(select_parties_by_profile(db(), "p1", true)),
            (std::vector<std::string>{"Acme", "Beta"}));
  EXPECT_EQ(names(search_parties_by_name(db(), "p1", "", false)), std::vector<std::string>{"Beta"});
  EXPECT_EQ(names(search_parties_by_name(db(), "p1", "", true)),
            (std::vector<std::string>{"Acme", "Beta"}));
  ASSERT_EQ(outcome(set_party_archived(db(), "a", false)), "ok");
  EXPECT_EQ(names(select_parties_by_profile(db(), "p1", false)),
            (std::vector<std::string>{"Acme", "Beta"}));
}

// Byte order puts capitals (B is 0x42, Z is 0x5A) before lower case (a is 0x61), and the accented
// name last because it starts with 0xC3. "Aaa" would come first if another profile's rows leaked
// in.
TEST_F(Parties, ListsAreOrderedByNameBytes) {
  for (const char* n : {"beta", "Beta", "alpha", "\xc3\x89lan", "Zed"}) add(n, n);
  add("other", "Aaa", false, "p2");
  EXPECT_EQ(names(select_parties_by_profile(db(), "p1", false)),
            (std::vector<std::string>{"Beta", "Zed", "alpha", "beta", "\xc3\x89lan"}));
}

// A backslash goes before each %, _ and backslash, so the three characters \%_ become six. Quotes,
// brackets and * have no meaning in LIKE and pass unchanged.
TEST(EscapeLikePattern, MakesEveryWildcardLiteral) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  constexpr Case kCases[] = {
      {.text = "", .escaped = ""},
      {.text = "50%", .escaped = "50\\%"},
      {.text = "a_b", .escaped = "a\\_b"},
      {.text = "C:\\", .escaped = "C:\\\\"},
      {.text = "\\%_", .escaped = "\\\\\\%\\_"},
      {.text = "O'Brien \"&\" [x]*", .escaped = "O'Brien \"&\" [x]*"},
  };
  for (const Case& c : kCases) EXPECT_EQ(escape_like_pattern(c.text), c.escaped) << c.text;
}

// What the user types is a plain prefix: wildcards and the escape character
// match only themselves, and nothing typed can change the query.
TEST_F(Parties, SearchIsAPlainPrefixMatch) {
  // Wildcard names are paired with near misses: unescaped, 50% would also find "500 Ltd" and a_b
  // would find "axb Co". The accented literals are split because C++ would read the following c or
  // C as another hex digit.
  const char* stored[] = {"50% Off",
                          "500 Ltd",
                          "a_b Co",
                          "axb Co",
                          "back\\slash",
                          "backXslash",
                          "Acme",
                          "ACE",
                          "bACon",
                          "\xc3\xa9"
                          "cole",
                          "\xc3\x89"
                          "COLE",
                          "'); DROP TABLE counterparties; --"};
  for (const char* n : stored) add(n, n);
  add("hidden", "Achive", true);
  add("elsewhere", "Acorn", false, "p2");
  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  // Letter case is ignored for ASCII only, so "ac" finds ACE and Acme but the lower-case accented
  // letter misses its capital. "con" fails because it sits inside bACon, and a leading space is
  // not trimmed.
  const Case cases[] = {
      {"50%", {"50% Off"}},
      {"a_b", {"a_b Co"}},
      {"back\\", {"back\\slash"}},
      {"ac", {"ACE", "Acme"}},
      {"AC", {"ACE", "Acme"}},
      {"con", {}},
      {"\xc3\xa9",
       {"\xc3\xa9"
        "cole"}},
      {"%", {}},
      {"_", {}},
      {"'", {"'); DROP TABLE counterparties; --"}},
      {" ac", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(search_parties_by_name(db(), "p1", c.query, false)), c.found) << c.query;
  }
  EXPECT_EQ(names(search_parties_by_name(db(), "p1", "", false)),
            names(select_parties_by_profile(db(), "p1", false)));
  EXPECT_EQ(names(search_parties_by_name(db(), "p1", "", true)),
            names(select_parties_by_profile(db(), "p1", true)));
  EXPECT_EQ(names(search_parties_by_name(db(), "p1", "Ach", true)),
            std::vector<std::string>{"Achive"});
}

// Each case spoils one column of a sound row. 2147483648 is one more than a 32-bit signed integer
// can hold.
TEST_F(Parties, UnreadableRowsFailTheWholeRead) {
  struct Case {
    const char* set;
    const char* error;  // a prefix for JSON errors
  };
  const Case cases[] = {
      {"address = '{\"line1\":1}'", "json error: "},
      {"address = 'street'", "json error: "},
      {"address = NULL", "sqlite error: Invalid column type Null at index: 3, name: address"},
      {"due_days = 2147483648",
       "sqlite error: Integer 2147483648 out of range at index 8, name: due_days"},
      {"archived = 'yes'", "sqlite error: Invalid column type Text at index: 10, name: archived"},
      {"email = X'00'", "sqlite error: Invalid column type Blob at index: 4, name: email"},
  };
  // This readable row shares the profile, so a list that merely skipped the bad row would return
  // it instead of the error.
  add("good", "Good");
  for (const Case& c : cases) {
    add("bad", "Bad");
    ASSERT_TRUE(
        db().execute(std::string("UPDATE counterparties SET ") + c.set + " WHERE id = 'bad'"))
        << c.set;
    const std::string by_id = outcome(select_party_by_id(db(), "bad"));
    EXPECT_EQ(by_id.substr(0, std::string_view(c.error).size()), c.error) << c.set << ": " << by_id;
    EXPECT_EQ(outcome(select_parties_by_profile(db(), "p1", true)), by_id) << c.set;
    EXPECT_EQ(outcome(search_parties_by_name(db(), "p1", "", true)), by_id) << c.set;
    // The next case adds the id "bad" again, which would be refused as a duplicate if this row
    // stayed.
    ASSERT_TRUE(db().execute("DELETE FROM counterparties WHERE id = 'bad'"));
  }
}

}  // namespace
}  // namespace quorvane
