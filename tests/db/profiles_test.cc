/*
 * Checks profile rows and the document types that are created along with them. Plain inserts,
 * updates and saves are tested for exact round trips, for refusals and for how unreadable columns
 * are reported. A second group follows the built-in types: their order, their names and layouts
 * per language, and the rule that decides which kinds a profile still lacks. The last tests run
 * the multi-row writes inside a caller's savepoint and under injected failures, to show that they
 * leave all of their rows or none.
 */
#include "db/profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/types.h"
#include "model/builtin_layouts.h"
#include "profiles_fixture.h"
#include "render/labels.h"

namespace quorvane {
namespace {

using testing::all_rows;
using testing::DbFile;
using testing::error_of;
using testing::int_of;
using testing::outcome;
using testing::rows_of;
using testing::sample_profile;

// The counterpart of sample_profile: whatever is not set here stays at the model's default, which
// shows how missing values are stored and read back.
Profile minimal_profile(std::string id) {
  Profile p;
  p.id = std::move(id);
  p.display_name = "Solo";
  p.legal_name = "Solo Ltd";
  p.currency = "GBP";
  p.due_in_days = 14;
  p.paper_size = Paper::Letter;
  return p;
}

class Profiles : public ::testing::Test {
 protected:
  Connection& db() { return file_.db(); }
  // Gives each type as one string with "|" between the columns. Types with equal sort_order and
  // created_at are told apart by rowid, that is by the order of their insertion.
  std::vector<std::string> type_rows(std::string_view profile_id) {
    return rows_of(db(),
                   "SELECT builtin, name, prefix, next_number, reset_yearly, purpose, pad, "
                   "last_alloc_year, default_notes, recurring_interval, sort_order, archived "
                   "FROM doc_types WHERE profile_id = '" +
                       std::string(profile_id) + "' ORDER BY sort_order, created_at, rowid");
  }
  DbFile file_;
};

TEST_F(Profiles, RowsReadBackAsWritten) {
  const Profile full = sample_profile("p-full");
  const Profile bare = minimal_profile("p-bare");
  ASSERT_EQ(outcome(insert_profile_row(db(), full, 1700000000)), "ok");
  ASSERT_EQ(outcome(insert_profile_row(db(), bare, 1700000001)), "ok");

  EXPECT_EQ(select_profile_by_id(db(), "p-full").value(), full);
  EXPECT_EQ(select_profile_by_id(db(), "p-bare").value(), bare);
  // Reads the raw row, so it also pins columns that comparing Profile values might miss. The
  // insertion time 1700000001 fills the last three columns, and number and date style are stored
  // as words even when left at their defaults.
  EXPECT_EQ(
      rows_of(db(), "SELECT * FROM profiles WHERE id = 'p-bare'"),
      std::vector<std::string>{"p-bare|Solo|Solo Ltd|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                               "NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|NULL|GBP|14|Letter|"
                               "comma_thousands_period_decimal|ymd|NULL|0|1700000001|1700000001|1700000001"});
  EXPECT_EQ(
      rows_of(db(), "SELECT paper, number_style, date_style FROM profiles WHERE id = 'p-full'"),
      std::vector<std::string>{"A4|space_thousands_comma_decimal|dmy"});
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types"), 0) << "a plain insert adds no types";
}

TEST_F(Profiles, RefusalsAndAbsentRows) {
  file_.add_profile("p1");
  // Same id but different content, so the check that follows can tell a refused insert from an
  // overwrite.
  Profile clash = minimal_profile("p1");
  EXPECT_EQ(outcome(insert_profile_row(db(), clash, 5)), "refused: duplicate");
  EXPECT_EQ(select_profile_by_id(db(), "p1").value(), sample_profile("p1"))
      << "the row is unchanged";
  EXPECT_EQ(outcome(select_profile_by_id(db(), "nobody")), "not found");
  // Adding types to an absent profile is an error, while updating an absent profile, below, is
  // not.
  EXPECT_EQ(outcome(add_missing_builtin_types_tx(db(), "nobody", "en")), "not found");
  // An update of an id that has no row is not an error and writes nothing.
  EXPECT_EQ(outcome(update_profile_row(db(), minimal_profile("nobody"), 9)), "ok");
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM profiles"), 1);
}

// A stored value this build cannot read makes the profile, and every list
// holding it, unreadable rather than defaulted.
TEST_F(Profiles, UnreadableColumnsFailTheWholeRead) {
  // "set" is the assignment spliced into the UPDATE. The index in "error" is the column's
  // zero-based place in the profile select, so inserting a column into that list shifts the
  // numbers.
  struct Case {
    const char* set;
    const char* error;
  };
  // The match on stored words is exact: 'a4' is refused although 'A4' is valid. 3000000000 is
  // above the signed 32-bit limit of 2147483647. The cast in the trading_name case keeps the bytes
  // but marks them as text, so it gets past the type check and fails on its UTF-8, unlike the
  // plain blob in legal_name.
  const Case cases[] = {
      {"paper = 'a4'", "sqlite error: Invalid column type Text at index: 23, name: paper"},
      {"number_style = NULL",
       "sqlite error: Invalid column type Null at index: 24, name: number_style"},
      {"date_style = 'iso'",
       "sqlite error: Invalid column type Text at index: 25, name: date_style"},
      {"due_days = 3000000000",
       "sqlite error: Integer 3000000000 out of range at index 22, name: due_days"},
      {"currency = X'455552'",
       "sqlite error: Invalid column type Blob at index: 21, name: currency"},
      {"legal_name = X'ff'",
       "sqlite error: Invalid column type Blob at index: 2, name: legal_name"},
      {"trading_name = CAST(X'4eff' AS TEXT)",
       "sqlite error: Invalid UTF-8 text at index: 3, name: trading_name"},
      {"default_tax_rate = 'five'",
       "sqlite error: Invalid column type Text at index: 18, name: default_tax_rate"},
  };
  // Stays in the table throughout: the list must fail because of the bad row beside it, while
  // reading this one by id still works.
  file_.add_profile("good");
  for (const Case& c : cases) {
    file_.add_profile("bad");
    ASSERT_TRUE(
        db().execute_batch(std::string("UPDATE profiles SET ") + c.set + " WHERE id = 'bad';"));
    EXPECT_EQ(outcome(select_profile_by_id(db(), "bad")), c.error) << c.set;
    EXPECT_EQ(outcome(select_profiles(db(), true)), c.error) << c.set;
    EXPECT_EQ(outcome(select_profile_by_id(db(), "good")), "ok") << c.set;
    // Frees the id, so that the next case can insert a fresh, readable "bad" row before spoiling
    // it.
    ASSERT_TRUE(db().execute("DELETE FROM profiles WHERE id = 'bad'"));
  }
  // Any stored number other than 0 reads as true, so 2 and -1 are accepted where the other columns
  // would refuse an odd value.
  ASSERT_TRUE(db().execute("UPDATE profiles SET is_company = 2, prices_include_tax = -1"));
  const Profile p = select_profile_by_id(db(), "good").value();
  EXPECT_TRUE(p.is_company);
  EXPECT_TRUE(p.prices_include_tax);
}

// A profile row is read by its columns' names, so a select that lists them
// in another order reads the same profile, and one that lacks a column is
// refused naming it.
TEST_F(Profiles, RowsAreReadByColumnName) {
  const Profile full = sample_profile("p-full");
  ASSERT_EQ(outcome(insert_profile_row(db(), full, 1700000000)), "ok");
  // Cuts names off the end of the column list and appends them: "id, display_name, legal_name"
  // becomes "legal_name, display_name, id". This relies on ", " being the exact separator. The
  // first name has no comma before it; taking it empties the view and ends the loop.
  std::string reversed;
  std::string_view columns = kProfileColumns;
  while (!columns.empty()) {
    const std::size_t comma = columns.rfind(", ");
    const std::string_view last =
        comma == std::string_view::npos ? columns : columns.substr(comma + 2);
    reversed += reversed.empty() ? "" : ", ";
    reversed += last;
    columns = comma == std::string_view::npos ? std::string_view() : columns.substr(0, comma);
  }
  // map_profile_row reads the row the statement stands on, so the statement has to be stepped
  // first. The table holds one profile, which makes the first row the right one.
  const auto read = [&](const std::string& select) {
    Statement stmt = db().prepare("SELECT " + select + " FROM profiles").value();
    EXPECT_TRUE(stmt.step().value());
    return map_profile_row(stmt);
  };
  EXPECT_EQ(read(reversed).value(), full);
  // The full list without email, 25 names instead of 26. Reading by position would take phone's
  // neighbour for it; reading by name has to fail.
  const std::string without_email = "id, display_name, legal_name, trading_name, is_company, "
      "addr1, addr2, city, region, postcode, country, phone, website, tax_id, tax_id_label, "
      "second_id, second_id_label, default_tax_rate, prices_include_tax, payment_note, currency, "
      "due_days, paper, number_style, date_style";
  EXPECT_NE(outcome(read(without_email)).find("the select has no column named email"),
            std::string::npos);
}

TEST_F(Profiles, ListsAreOldestFirstAndLeaveArchivedOutOnRequest) {
  // Inserted as c, a, b with the times 30, 10, 20, so the expected order a, b, c cannot come from
  // the order of insertion.
  ASSERT_EQ(outcome(insert_profile_row(db(), minimal_profile("c"), 30)), "ok");
  ASSERT_EQ(outcome(insert_profile_row(db(), minimal_profile("a"), 10)), "ok");
  ASSERT_EQ(outcome(insert_profile_row(db(), minimal_profile("b"), 20)), "ok");
  ASSERT_TRUE(db().execute("UPDATE profiles SET archived = 1 WHERE id = 'a'"));
  // True includes archived profiles, false leaves them out.
  const auto ids = [&](bool archived) {
    std::vector<std::string> out;
    const std::vector<Profile> profiles = select_profiles(db(), archived).value();
    for (const Profile& p : profiles) out.push_back(p.id);
    return out;
  };
  EXPECT_EQ(ids(true), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(false), (std::vector<std::string>{"b", "c"}));
}

TEST_F(Profiles, SaveInsertsOrUpdatesKeepingCreationAndArchive) {
  Profile p = minimal_profile("p1");
  ASSERT_EQ(outcome(save_profile_row(db(), p)), "ok");
  // Saving adds no document types; create_profile_with_defaults is the call that does.
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types"), 0);
  // Puts old times and the archive flag in place. A second save that rewrote the whole row would
  // replace the 5 in created_at or clear archived.
  ASSERT_TRUE(db().execute("UPDATE profiles SET created_at = 5, updated_at = 5, archived = 1"));

  p = sample_profile("p1");
  p.paper_size = Paper::Letter;
  ASSERT_EQ(outcome(save_profile_row(db(), p)), "ok");
  EXPECT_EQ(select_profile_by_id(db(), "p1").value(), p);
  EXPECT_EQ(int_of(db(), "SELECT created_at FROM profiles"), 5);
  EXPECT_EQ(int_of(db(), "SELECT archived FROM profiles"), 1);
  // The save took the current time, which is far above 5.
  EXPECT_GT(int_of(db(), "SELECT updated_at FROM profiles"), 5);
}

// All nine rows share sort_order 0 and one created_at, so their order rests on rowid alone.
// Inserting them in another sequence would change what the user sees first.
TEST_F(Profiles, ANewProfileGetsItsNineBuiltInTypesInOrder) {
  ASSERT_EQ(outcome(create_profile_with_defaults(db(), sample_profile("p1"), "en")), "ok");
  EXPECT_EQ(type_rows("p1"),
            (std::vector<std::string>{
                "letter|Letter|LTR-|1|0|other|NULL|NULL|NULL|NULL|0|0",
                "certificate|Certificate|CERT-|1|0|other|NULL|NULL|NULL|NULL|0|0",
                "invoice|Invoice|INV-|1|0|sales|NULL|NULL|NULL|NULL|0|0",
                "estimate|Estimate|EST-|1|0|estimate|NULL|NULL|NULL|NULL|0|0",
                "credit_note|Credit Note|CN-|1|0|credit|NULL|NULL|NULL|NULL|0|0",
                "delivery_note|Delivery Note|DN-|1|0|other|NULL|NULL|NULL|NULL|0|0",
                "payment_receipt|Payment Receipt|PR-|1|0|other|NULL|NULL|NULL|NULL|0|0",
                "purchase_order|Purchase Order|PO-|1|0|purchase|NULL|NULL|NULL|NULL|0|0",
                "blank|Blank|DOC-|1|0|other|NULL|NULL|NULL|NULL|0|0"}));
  EXPECT_EQ(int_of(db(), "SELECT COUNT(DISTINCT created_at) FROM doc_types"), 1);
  // The join counts types whose time equals their profile's: 9 of 9 means that profile and types
  // were written with one reading of the clock.
  EXPECT_EQ(int_of(db(),
                   "SELECT COUNT(*) FROM doc_types d JOIN profiles p ON p.id = d.profile_id "
                   "WHERE d.created_at = p.created_at"),
            9);

  const std::vector<DocType> types = select_doc_types_by_profile(db(), "p1", false).value();
  ASSERT_EQ(types.size(), 9u);
  // Place 2 in the order is the invoice. Its layout is built with no paper size, and stays without
  // one although the sample profile is set to A4.
  EXPECT_EQ(types[2].layout,
            build_localized_builtin_layout(BuiltinType::invoice, std::nullopt, "en"));
  EXPECT_FALSE(types[2].layout.paper.has_value());
}

TEST_F(Profiles, TypesOfANewProfileAreNamedAndLaidOutInItsLanguage) {
  ASSERT_EQ(outcome(create_profile_with_defaults(db(), sample_profile("p1"), "fr")), "ok");
  const std::vector<DocType> types = select_doc_types_by_profile(db(), "p1", false).value();
  ASSERT_EQ(types.size(), 9u);
  EXPECT_EQ(types.front().name, "Lettre");
  EXPECT_EQ(types.back().name, "Vierge");
  for (std::size_t i = 0; i < types.size(); ++i) {
    // Types come back in the order of kNewProfileBuiltinOrder, so one index serves both lists.
    // Name and layout must both follow the language passed at creation.
    EXPECT_EQ(types[i].name, builtin_kind_label(kNewProfileBuiltinOrder[i], "fr"));
    EXPECT_EQ(types[i].layout,
              build_localized_builtin_layout(kNewProfileBuiltinOrder[i], std::nullopt, "fr"));
    EXPECT_EQ(types[i].id.size(), 36u);
  }
}

TEST(FoldTypeName, RemovesWhiteSpaceAndLowerCasesFully) {
  struct Case {
    std::string_view text;
    std::string_view folded;
  };
  // The result can be longer than the input: İ takes two bytes and folds to i plus a combining
  // dot, three bytes. Arabic has no letter case and passes unchanged. The zero-width case is split
  // into two literals because a "b" directly after \x8b would be read as another hex digit of the
  // escape.
  constexpr Case kCases[] = {
      {.text = "Credit Note", .folded = "creditnote"},
      {.text = "\t LET\xc2\xa0TER\xe3\x80\x80\n",
       .folded = "letter"},  // no-break and ideographic spaces
      {.text = "\xc3\x89T\xc3\x89", .folded = "\xc3\xa9t\xc3\xa9"},  // ÉTÉ
      {.text = "\xc4\xb0", .folded = "i\xcc\x87"},                   // İ: one letter becomes two
      {.text = "\xd8\xb4\xd9\x87\xd8\xa7\xd8\xaf\xd8\xa9",
       .folded = "\xd8\xb4\xd9\x87\xd8\xa7\xd8\xaf\xd8\xa9"},
      {.text = "a\xe2\x80\x8b"
               "b",
       .folded = "a\xe2\x80\x8b"
                 "b"},  // a zero-width space is not white space
  };
  for (const Case& c : kCases) EXPECT_EQ(fold_type_name(c.text), c.folded) << c.text;
}

// A profile counts as having a kind when one of its unarchived types
// carries the kind, or is named like the kind's label in any of the four
// languages, whatever its white space and letter case.
TEST_F(Profiles, MissingBuiltInKinds) {
  // A type without a builtin kind stands for one the user made, which can count by its name alone.
  struct Type {
    std::optional<BuiltinType> builtin;
    std::string name;
    bool archived = false;
  };
  struct Case {
    std::string label;
    std::vector<Type> types;
    std::vector<BuiltinType> missing;
  };
  const auto L = BuiltinType::letter;
  const auto C = BuiltinType::certificate;
  // Only letter and certificate are ever expected as missing, in that order, though many cases
  // lack other kinds too. "  LET TER  " folds to "letter" and counts as one; "Letter of intent"
  // folds to "letterofintent", which equals no label.
  const Case cases[] = {
      {"invoice and estimate only",
       {{BuiltinType::invoice, "Invoice"}, {BuiltinType::estimate, "Estimate"}},
       {L, C}},
      {"a user type named letter loosely", {{std::nullopt, "  LET TER  "}}, {C}},
      {"the French label of letter", {{std::nullopt, "lettre"}}, {C}},
      {"the Arabic label of certificate",
       {{std::nullopt, "\xd8\xb4\xd9\x87\xd8\xa7\xd8\xaf\xd8\xa9"}},
       {L}},
      {"the Spanish label of certificate in capitals", {{std::nullopt, "CERTIFICADO"}}, {L}},
      {"a built-in kind whatever its name", {{L, "Correspondence"}, {C, "Diploma"}}, {}},
      {"the only letter type is archived", {{L, "Letter", true}, {C, "Certificate"}}, {L}},
      {"a label inside a longer name does not count", {{std::nullopt, "Letter of intent"}}, {L, C}},
      {"a missing credit note is never reported", {{L, "Letter"}, {C, "Certificate"}}, {}},
  };
  for (const Case& c : cases) {
    // Types go before the profiles they refer to, and each case starts from empty tables.
    ASSERT_TRUE(db().execute_batch("DELETE FROM doc_types; DELETE FROM profiles;"));
    file_.add_profile("p1");
    file_.add_profile("other");
    // Types of another profile never count.
    ASSERT_EQ(outcome(insert_doc_type_row(db(), make_builtin_doc_type("other", L, "en"), L, 1)),
              "ok");
    for (const Type& t : c.types) {
      // Begins as a blank type just to have valid fields. The stored kind is the t.builtin
      // argument of the insert, so passing none makes it a user type.
      DocType type = make_builtin_doc_type("p1", BuiltinType::blank, "en");
      type.name = t.name;
      ASSERT_EQ(outcome(insert_doc_type_row(db(), type, t.builtin, 1)), "ok");
      if (t.archived) {
        // Archived after the insert, by the fresh id that make_builtin_doc_type gave the type.
        ASSERT_TRUE(db().execute("UPDATE doc_types SET archived = 1 WHERE id = ?1", type.id));
      }
    }
    EXPECT_EQ(select_missing_builtin_kinds(db(), "p1").value(), c.missing) << c.label;
  }
}

TEST_F(Profiles, AddingMissingTypesTwiceAddsThemOnce) {
  file_.add_profile("p1");
  // Created at time 1, so the types added later sort behind it in the query below.
  DocType invoice = make_builtin_doc_type("p1", BuiltinType::invoice, "en");
  ASSERT_EQ(outcome(insert_doc_type_row(db(), invoice, BuiltinType::invoice, 1)), "ok");

  const std::vector<DocType> made = add_missing_builtin_types_tx(db(), "p1", "es").value();
  // Two types, although the profile has just an invoice: the other kinds are not filled in. Names
  // follow the language passed, while the prefix CERT- is the same as in English.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].name, "Carta");
  EXPECT_EQ(made[1].name, "Certificado");
  EXPECT_EQ(made[1].number_prefix, "CERT-");
  EXPECT_EQ(select_doc_type_by_id(db(), made[0].id).value(), made[0]);
  EXPECT_EQ(rows_of(db(), "SELECT builtin FROM doc_types ORDER BY sort_order, created_at, rowid"),
            (std::vector<std::string>{"invoice", "letter", "certificate"}));

  // Compares every row of the database, so the second call must not even touch a timestamp.
  const auto before = all_rows(db());
  EXPECT_EQ(add_missing_builtin_types_tx(db(), "p1", "es").value().size(), 0u);
  EXPECT_EQ(all_rows(db()), before);
}

TEST_F(Profiles, WritesJoinTheCallersSavepoint) {
  {
    // Closed at the end of the scope without being released, which undoes everything written since
    // it was opened. The count of nine inside the scope shows that the types had really been
    // written.
    auto outer = Savepoint::open(db()).value();
    ASSERT_EQ(outcome(create_profile_with_defaults(db(), sample_profile("p1"), "en")), "ok");
    EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM doc_types"), 9);
  }
  EXPECT_EQ(int_of(db(), "SELECT COUNT(*) FROM profiles"), 0) << "the caller rolled back";
}

// A failure while inserting any one of the built-in types leaves neither
// the profile nor the types inserted before it.
TEST_F(Profiles, CreationWithTypesIsAllOrNothing) {
  file_.add_profile("already");
  // The loop works on the file by its path and hands each lambda a connection, so the fixture's
  // own connection is closed first.
  file_.close();
  const auto failures = testing::fault_loop(
      file_.path(),
      [](Connection& db) {
        return error_of(create_profile_with_defaults(db, sample_profile("p1"), "ar"));
      },
      [](Connection& db) {
        EXPECT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM doc_types WHERE profile_id = 'p1'"), 9);
      });
  // Guards the test itself: a loop that met few or no failures would pass without having
  // interrupted the ten inserts at many points.
  EXPECT_GT(failures, 20u);
}

// The profile exists beforehand here, so what must appear together or not at all is just the pair
// of added types.
TEST_F(Profiles, AddingMissingTypesIsAllOrNothing) {
  file_.add_profile("p1");
  file_.close();
  testing::fault_loop(
      file_.path(),
      [](Connection& db) { return error_of(add_missing_builtin_types_tx(db, "p1", "en")); },
      [](Connection& db) {
        // States what a completed run leaves: both types, letter inserted before certificate.
        EXPECT_EQ(testing::rows_of(db, "SELECT builtin FROM doc_types ORDER BY rowid"),
                  (std::vector<std::string>{"letter", "certificate"}));
      });
}

}  // namespace
}  // namespace quorvane
