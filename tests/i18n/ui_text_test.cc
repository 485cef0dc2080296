/*
 * Checks how an interface text is found: a count selects a plural category, the category selects a
 * form of the key, and placeholders are then filled from the arguments. The category tests call
 * the rules directly, with numbers and with the "count" argument as text. The lookup tests run
 * against FixtureTables, whose gaps and odd entries force each fallback, and the last test uses
 * the built-in tables through the overload that takes no tables. Expected values are written out
 * by hand, so a change of plural rules or of fallback order shows up as a failing row.
 */
#include "i18n/ui_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Small tables in the shape of the real ones, with the plural texts and odd
// entries that the fallbacks have to get right.
class FixtureTables final : public UiTables {
 public:
  // Replaces the empty tables from the member initialisers. The entries differ on purpose between
  // the languages, because each gap is what drives a row of ChoosesFormAndFallsBack.
  FixtureTables() {
    // The English format nests plural forms. "only.one" lacks "other", "only.few" lacks "one", and
    // the two "bad" entries hold a number where a text belongs. They must parse all the same,
    // since the lookup and not the parser is expected to deal with them.
    english_ = EnglishUiTable::parse(R"({
      "banner.heading": {"one": "{count} draft is ready", "other": "{count} drafts are ready"},
      "greeting": "Hello {name}",
      "document.hintPartyNameUnder": "Shown under the name",
      "plain.wins": "plain",
      "only.one": {"one": "just one"},
      "only.few": {"few": "a few", "other": "many of them"},
      "bad.form": {"one": 1, "other": "others"},
      "bad.kind": 5
    })").value();
    // Translations are flat, with the category as the last segment of the key. "plain.wins" exists
    // both bare and with ".one", to show which is preferred, and "only.few" has just its "other"
    // form.
    fr_ = FlatTextTable::parse(R"({
      "banner.heading.one": "{count} brouillon est prêt",
      "banner.heading.many": "{count} de brouillons sont prêts",
      "banner.heading.other": "{count} brouillons sont prêts",
      "greeting": "Bonjour {name}",
      "plain.wins": "texte",
      "plain.wins.one": "un",
      "only.few.other": "plusieurs"
    })").value();
    // Leaves out "greeting" and "document.hintPartyNameUnder", so that Spanish lookups of them
    // have to go on to English.
    es_ = FlatTextTable::parse(R"({
      "banner.heading.one": "{count} borrador listo",
      "banner.heading.many": "{count} de borradores listos",
      "banner.heading.other": "{count} borradores listos"
    })").value();
    // Each Arabic text is the name of its own category, so a result tells directly which form was
    // chosen.
    ar_ = FlatTextTable::parse(R"({
      "banner.heading.zero": "zero", "banner.heading.one": "one", "banner.heading.two": "two",
      "banner.heading.few": "few", "banner.heading.many": "many", "banner.heading.other": "other"
    })").value();
  }
  const EnglishUiTable& english() const override { return english_; }
  // Matches the code exactly and hands out a pointer into this object, valid as long as the
  // fixture lives. Null means that there is no table, which is the answer for "de", for an empty
  // code, for "FR" in capitals, and also for "en", whose texts come from english().
  const FlatTextTable* translation(std::string_view lang) const override {
    if (lang == "fr") return &fr_;
    if (lang == "es") return &es_;
    if (lang == "ar") return &ar_;
    return nullptr;
  }

 private:
  // Member initialisers run in the order of declaration and before the constructor body. fr_ must
  // therefore stay ahead of es_ and ar_, which copy it.
  EnglishUiTable english_ = EnglishUiTable::parse("{}").value();
  FlatTextTable fr_ = FlatTextTable::parse("{}").value();
  FlatTextTable es_ = fr_;
  FlatTextTable ar_ = fr_;
};

TEST(PluralCategory, FollowsEachLanguagesRules) {
  struct Case {
    std::string_view lang;
    std::int64_t n;
    std::string_view category;
  };
  // The smallest value has no positive counterpart in 64 bits, so negating it as a signed number
  // would overflow. Its row holds the code to taking the magnitude another way.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The sign does not matter: -2 takes the form of 2. Arabic goes by the last two digits above 2,
  // so 103 is "few" like 3 and 111 is "many" like 11, but 102 is "other" and not "two". French
  // counts 0 as "one" where Spanish and English say "other", and for French and Spanish an exact
  // multiple of a million is "many" while 1000001 is "other".
  constexpr Case kCases[] = {
      {.lang = "ar", .n = 0, .category = "zero"},
      {.lang = "ar", .n = 1, .category = "one"},
      {.lang = "ar", .n = 2, .category = "two"},
      {.lang = "ar", .n = -2, .category = "two"},
      {.lang = "ar", .n = 3, .category = "few"},
      {.lang = "ar", .n = 10, .category = "few"},
      {.lang = "ar", .n = 11, .category = "many"},
      {.lang = "ar", .n = 99, .category = "many"},
      {.lang = "ar", .n = 100, .category = "other"},
      {.lang = "ar", .n = 102, .category = "other"},
      {.lang = "ar", .n = 103, .category = "few"},
      {.lang = "ar", .n = 111, .category = "many"},
      {.lang = "ar", .n = kMin, .category = "few"},  // 9223372036854775808 ends in 08
      {.lang = "fr", .n = 0, .category = "one"},
      {.lang = "fr", .n = 1, .category = "one"},
      {.lang = "fr", .n = -1, .category = "one"},
      {.lang = "fr", .n = 2, .category = "other"},
      {.lang = "fr", .n = 1'000'000, .category = "many"},
      {.lang = "fr", .n = 3'000'000, .category = "many"},
      {.lang = "fr", .n = 1'000'001, .category = "other"},
      {.lang = "es", .n = 0, .category = "other"},
      {.lang = "es", .n = 1, .category = "one"},
      {.lang = "es", .n = 2, .category = "other"},
      {.lang = "es", .n = 1'000'000, .category = "many"},
      {.lang = "en", .n = 1, .category = "one"},
      {.lang = "en", .n = -1, .category = "one"},
      {.lang = "en", .n = 0, .category = "other"},
      {.lang = "en", .n = 1'000'000, .category = "other"},
      {.lang = "de", .n = 1, .category = "one"},
      {.lang = "de", .n = 2, .category = "other"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(plural_category(c.lang, c.n), c.category) << c.lang << " " << c.n;
  }
}

// The forms each interface language gives a count, as the tables were
// written for them: a change of rule source must keep every row.
TEST(PluralCategory, CountsTakeTheFormsTheTablesWereWrittenFor) {
  // The count is text here because it reaches the lookup as an argument, so each row covers the
  // parsing as well as the rule.
  struct Row {
    std::string_view count;
    std::string_view en, fr, es, ar;
  };
  // The long counts catch a detour through floating point. A double cannot hold
  // 7000000000000000001 and rounds it to 7000000000000000000, which would turn the French and
  // Spanish "other" into "many". The two ends of the 64-bit range finish in 07 and 08, so Arabic
  // gives "few" for both.
  constexpr Row kRows[] = {
      {.count = "0", .en = "other", .fr = "one", .es = "other", .ar = "zero"},
      {.count = "1", .en = "one", .fr = "one", .es = "one", .ar = "one"},
      {.count = "2", .en = "other", .fr = "other", .es = "other", .ar = "two"},
      {.count = "3", .en = "other", .fr = "other", .es = "other", .ar = "few"},
      {.count = "5", .en = "other", .fr = "other", .es = "other", .ar = "few"},
      {.count = "11", .en = "other", .fr = "other", .es = "other", .ar = "many"},
      {.count = "100", .en = "other", .fr = "other", .es = "other", .ar = "other"},
      {.count = "101", .en = "other", .fr = "other", .es = "other", .ar = "other"},
      {.count = "110", .en = "other", .fr = "other", .es = "other", .ar = "few"},
      {.count = "199", .en = "other", .fr = "other", .es = "other", .ar = "many"},
      {.count = "1000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "-1000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "1000001", .en = "other", .fr = "other", .es = "other", .ar = "other"},
      {.count = "9007199254740993", .en = "other", .fr = "other", .es = "other", .ar = "many"},
      {.count = "9007199254000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "100000000000000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "1000000000000000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "7000000000000000000", .en = "other", .fr = "many", .es = "many", .ar = "other"},
      {.count = "7000000000000000001", .en = "other", .fr = "other", .es = "other", .ar = "other"},
      {.count = "9223372036854775807", .en = "other", .fr = "other", .es = "other", .ar = "few"},
      {.count = "-9223372036854775808", .en = "other", .fr = "other", .es = "other", .ar = "few"},
      // A count is a whole number: a fraction names no form in any language.
      {.count = "1.5", .en = "other", .fr = "other", .es = "other", .ar = "other"},
  };
  for (const auto& row : kRows) {
    const TextArg args[] = {{"count", row.count}};
    EXPECT_EQ(plural_category_of_count_arg("en", args), row.en) << row.count;
    EXPECT_EQ(plural_category_of_count_arg("fr", args), row.fr) << row.count;
    EXPECT_EQ(plural_category_of_count_arg("es", args), row.es) << row.count;
    EXPECT_EQ(plural_category_of_count_arg("ar", args), row.ar) << row.count;
  }
}

// The rules the tables' plural keys were written to, checked over every count
// up to two thousand and the multiples of a million a page can show.
TEST(PluralCategory, AgreesWithTheWrittenRulesOverARun) {
  // A second statement of the rules, independent of the code under test. It expects a count of
  // zero or more; negative counts are checked by the caller, which passes the positive value here.
  const auto written = [](std::string_view lang, std::int64_t n) -> std::string_view {
    const std::int64_t rest = n % 100;
    if (lang == "ar") {
      // The count itself is the index, so it must be 0, 1 or 2 here. The array is a temporary, but
      // the returned view points at a string literal and stays valid.
      if (n <= 2) return std::array<std::string_view, 3>{"zero", "one", "two"}[n];
      if (rest >= 3 && rest <= 10) return "few";
      // What is left has a remainder of 11 to 99, giving "many", or of 0 to 2, giving "other": 199
      // leaves 99 and is "many", 200 leaves 0 and is "other".
      return rest >= 11 ? "many" : "other";
    }
    // The test for 0 and 1 comes first, so 0 is already "one" before the remainder by a million,
    // which is also 0 for it, is looked at.
    if (lang == "fr") return n <= 1 ? "one" : n % 1'000'000 == 0 ? "many" : "other";
    // Zero has to be excluded by hand, because 0 % 1000000 is 0 and would otherwise make it
    // "many".
    if (lang == "es") return n == 1 ? "one" : n != 0 && n % 1'000'000 == 0 ? "many" : "other";
    return n == 1 ? "one" : "other";
  };
  std::vector<std::int64_t> counts;
  // Goes through the last two digits twenty times over, so the Arabic ranges are met after many
  // different leading digits.
  for (std::int64_t n = 0; n <= 2000; ++n) counts.push_back(n);
  for (std::int64_t m = 1; m <= 20; ++m) counts.push_back(m * 1'000'000);
  for (const std::string_view lang : {"en", "fr", "es", "ar"}) {
    for (const std::int64_t n : counts) {
      // A mismatch ends the test at once. A broken rule would otherwise print a failure for a
      // large part of two thousand counts in several languages.
      ASSERT_EQ(plural_category(lang, n), written(lang, n)) << lang << " " << n;
      ASSERT_EQ(plural_category(lang, -n), written(lang, n)) << lang << " -" << n;
    }
  }
}

TEST(PluralCategoryOfCountArg, ReadsTheFirstCountOnly) {
  struct Case {
    std::string_view lang;
    std::vector<TextArg> args;
    std::string_view category;
  };
  // The refused values are paired with French or Arabic for a reason: a parser that took them for
  // 0 would answer "one" in French and "zero" in Arabic, whereas English would say "other" either
  // way and hide the mistake.
  const Case kCases[] = {
      {.lang = "ar", .args = {{"count", "2"}}, .category = "two"},
      {.lang = "ar", .args = {{"count", "+3"}}, .category = "few"},
      {.lang = "ar", .args = {{"count", "-2"}}, .category = "two"},
      {.lang = "ar", .args = {{"count", "-9223372036854775808"}}, .category = "few"},
      {.lang = "fr", .args = {{"count", "0"}}, .category = "one"},
      {.lang = "en", .args = {{"n", "1"}, {"count", "1"}, {"count", "2"}}, .category = "one"},
      // Anything but a signed 64-bit integer is "other", whatever the language.
      {.lang = "fr", .args = {}, .category = "other"},
      {.lang = "fr", .args = {{"count", "abc"}}, .category = "other"},
      {.lang = "fr", .args = {{"count", "+"}}, .category = "other"},
      {.lang = "fr", .args = {{"count", ""}}, .category = "other"},
      {.lang = "fr", .args = {{"count", " 1"}}, .category = "other"},
      {.lang = "fr", .args = {{"count", "1.0"}}, .category = "other"},
      {.lang = "ar", .args = {{"count", "9223372036854775808"}}, .category = "other"},
      {.lang = "ar", .args = {{"count", "-9223372036854775809"}}, .category = "other"},
      {.lang = "ar", .args = {{"count", "abc"}, {"count", "1"}}, .category = "other"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(plural_category_of_count_arg(c.lang, c.args), c.category)
        << c.lang << " " << (c.args.empty() ? "(none)" : std::string(c.args.back().value));
  }
}

// The rows follow the order of the search. In the language's own table the bare key comes first,
// then the key with its category, then the key with "other"; after that English is asked, and last
// the key itself is the answer. For French "banner.heading" with 0, the category is "one", the
// text "{count} brouillon est prêt" is found, and filling gives "0 brouillon est prêt".
TEST(TranslateUiText, ChoosesFormAndFallsBack) {
  const FixtureTables tables;
  struct Case {
    std::string_view lang;
    std::string_view key;
    std::optional<std::string_view> count;
    std::string_view text;
  };
  // Two English rows differ in a way that is easy to lose. "only.few" with 1 has no "one" form and
  // falls back to "other", but "bad.form" with 1 does have a "one" form that is not a text, and
  // the answer is the key instead of "others".
  const Case kCases[] = {
      {.lang = "en", .key = "banner.heading", .count = "1", .text = "1 draft is ready"},
      {.lang = "en", .key = "banner.heading", .count = "0", .text = "0 drafts are ready"},
      {.lang = "fr", .key = "banner.heading", .count = "1", .text = "1 brouillon est prêt"},
      {.lang = "fr", .key = "banner.heading", .count = "0", .text = "0 brouillon est prêt"},
      {.lang = "fr", .key = "banner.heading", .count = "1000000",
       .text = "1000000 de brouillons sont prêts"},
      {.lang = "es", .key = "banner.heading", .count = "1000000",
       .text = "1000000 de borradores listos"},
      {.lang = "es", .key = "banner.heading", .count = "0", .text = "0 borradores listos"},
      {.lang = "ar", .key = "banner.heading", .count = "103", .text = "few"},
      {.lang = "ar", .key = "banner.heading", .count = std::nullopt, .text = "other"},
      // A key stored as plain text wins even when a count is given.
      {.lang = "fr", .key = "plain.wins", .count = "1", .text = "texte"},
      // A missing category falls back to "other" in the language's own table.
      {.lang = "fr", .key = "only.few", .count = "1", .text = "plusieurs"},
      {.lang = "en", .key = "only.few", .count = "1", .text = "many of them"},
      // Missing in the language: English.
      {.lang = "es", .key = "document.hintPartyNameUnder", .count = std::nullopt,
       .text = "Shown under the name"},
      {.lang = "de", .key = "greeting", .count = std::nullopt, .text = "Hello {name}"},
      {.lang = "", .key = "banner.heading", .count = "1", .text = "1 draft is ready"},
      {.lang = "FR", .key = "greeting", .count = std::nullopt, .text = "Hello {name}"},
      // Missing in English too: the key itself, never filled.
      {.lang = "fr", .key = "no.such.key", .count = std::nullopt, .text = "no.such.key"},
      {.lang = "en", .key = "no.{count}", .count = "1", .text = "no.{count}"},
      // An English plural without the form or "other", or with a form that
      // is not a text, gives nothing.
      {.lang = "en", .key = "only.one", .count = "2", .text = "only.one"},
      {.lang = "en", .key = "bad.form", .count = "1", .text = "bad.form"},
      {.lang = "en", .key = "bad.form", .count = "2", .text = "others"},
      {.lang = "en", .key = "bad.kind", .count = std::nullopt, .text = "bad.kind"},
  };
  for (const auto& c : kCases) {
    std::vector<TextArg> args;
    // A row without a count passes no argument at all, which is not the same as passing an empty
    // one. With no "count" the category is "other", as the Arabic row without a count shows.
    if (c.count) args.push_back({"count", *c.count});
    EXPECT_EQ(translate_ui_text(tables, c.lang, c.key, args), c.text)
        << c.lang << " " << c.key << " " << c.count.value_or("(none)");
  }
}

// Unlike translate_ui_text, this lookup does not go on to English or answer with the key, so a
// caller can tell that a text is missing. The English "only.one" gives nothing because no count
// means "other", and that entry has just "one".
TEST(LookupUiString, AnswersOnlyFromTheLanguagesOwnTable) {
  const FixtureTables tables;
  EXPECT_EQ(lookup_ui_string(tables, "fr", "greeting", {}), "Bonjour {name}");
  EXPECT_EQ(lookup_ui_string(tables, "es", "greeting", {}), std::nullopt);
  EXPECT_EQ(lookup_ui_string(tables, "de", "greeting", {}), std::nullopt);
  EXPECT_EQ(lookup_ui_string(tables, "en", "only.one", {}), std::nullopt);
}

TEST(FillPlaceholders, ReplacesWellFormedNamesOnce) {
  struct Case {
    std::string_view text;
    std::string_view filled;
  };
  // The repeated "name" shows that the first argument of a name wins, and the value of "evil"
  // looks like a placeholder itself.
  const std::vector<TextArg> args = {
      {"name", "Ada"}, {"n_2", "two"}, {"name", "ignored"}, {"evil", "{name}"}};
  // A brace that does not open a valid name is copied and the scan goes on with the next
  // character. In "{{name}}" the outer brace is therefore kept, the inner placeholder is filled
  // and the last brace is left over, giving "{Ada}". Names are ASCII: the two bytes of an accented
  // letter make the braces around it plain text.
  constexpr Case kCases[] = {
      {.text = "Hello {name}!", .filled = "Hello Ada!"},
      {.text = "{name}{n_2}{name}", .filled = "AdatwoAda"},
      {.text = "{missing} stays", .filled = "{missing} stays"},
      {.text = "{} {a b} {a-b} {\xc3\xa9}", .filled = "{} {a b} {a-b} {\xc3\xa9}"},
      {.text = "unclosed {name", .filled = "unclosed {name"},
      {.text = "{a {name}", .filled = "{a Ada"},
      {.text = "{{name}}", .filled = "{Ada}"},
      {.text = "Page {{page}}", .filled = "Page {{page}}"},
      {.text = "} {", .filled = "} {"},
      {.text = "{evil}", .filled = "{name}"},  // values are not scanned again
      {.text = "", .filled = ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(fill_placeholders(c.text, args), c.filled) << c.text;
}

// Runs on the shipped texts, so rewording one of these keys in a table means changing it here too.
// The filled rows expect the label in the middle of a translated sentence as well as at its start.
TEST(TranslateUiText, BuiltInNativeTexts) {
  EXPECT_EQ(translate_ui_text("fr", "native.trayOpen"), "Ouvrir Quorvane");
  EXPECT_EQ(translate_ui_text("es", "native.trayQuit"), "Salir");
  EXPECT_EQ(translate_ui_text("ar", "native.trayTooltip"), "Quorvane");
  EXPECT_EQ(translate_ui_text("en", "native.biometry.notOn", {{"label", "Windows Hello"}}),
            "Windows Hello is not turned on. Unlock with your PIN.");
  EXPECT_EQ(translate_ui_text("fr", "native.biometry.setPinFirst", {{"label", "Windows Hello"}}),
            "Définissez d’abord un code PIN, puis vous pourrez activer Windows Hello.");
  EXPECT_EQ(translate_ui_text("ar", "native.biometry.canceled", {{"label", "Windows Hello"}}),
            "تم إلغاء Windows Hello. لم يتغير شيء: حاول مرة أخرى عندما تكون جاهزًا.");
  // Without its argument a placeholder stays as written.
  EXPECT_EQ(translate_ui_text("en", "native.biometry.notOn"),
            "{label} is not turned on. Unlock with your PIN.");
  // German has no table of its own, so the built-in English text is the answer here, just as the
  // fixture's rows expect.
  EXPECT_EQ(translate_ui_text("de", "native.biometry.unlockReason"), "Unlock Quorvane");
  EXPECT_EQ(translate_ui_text("fr", "no.such.key"), "no.such.key");
}

}  // namespace
}  // namespace quorvane
