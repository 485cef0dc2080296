/*
 * Compares the compiled-in table of interface languages with the JSON file in the source tree, row
 * by row and in the same order, then checks the lookups built on that table. The lookups match a
 * code exactly, without trimming or changing case, and answer false for a code that isn't
 * registered. They therefore expect a code that has already been normalized.
 */
#include "locale/language_registry.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

#include "locale/language.h"

namespace quorvane {
namespace {

// Gives an empty string when the file can't be opened. The test below then stops at its parse
// check, because empty text is not a JSON document.
std::string read_file(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[4096];
  // Only the n bytes just read are appended, since the last block is usually shorter than the
  // buffer. A count of 0 ends the loop.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// The compiled-in registry is generated from the file the page imports: a
// stale generation would let the two sides speak different languages.
TEST(LanguageRegistry, IsTheFileThePageReads) {
  const std::string json = read_file(std::string(QV_SOURCE_DIR) + "/src/locale/languages.json");
  rapidjson::Document file;
  file.Parse(json.data(), json.size());
  ASSERT_FALSE(file.HasParseError());
  ASSERT_TRUE(file.IsArray());
  const auto languages = interface_languages();
  // The sizes must agree before the loop, which uses one index for both tables.
  ASSERT_EQ(languages.size(), file.Size());
  for (rapidjson::SizeType i = 0; i < file.Size(); ++i) {
    const auto& row = file[i];
    const auto& language = languages[i];
    // Adds the language code to the message of any failure in this row.
    SCOPED_TRACE(language.code);
    EXPECT_EQ(language.code, row["code"].GetString());
    EXPECT_EQ(language.name, row["name"].GetString());
    // The file spells out direction and script as words while the table holds enum values, so each
    // value is turned into its word before comparing.
    EXPECT_EQ(language.direction == TextDirection::rtl ? "rtl" : "ltr",
              std::string_view(row["direction"].GetString()));
    EXPECT_EQ(language.script == Script::arabic ? "Arab" : "Latn",
              std::string_view(row["script"].GetString()));
    EXPECT_EQ(language.space_before_colon_and_percent,
              row["space_before_colon_and_percent"].GetBool());
    EXPECT_EQ(language.interface_table, row["interface_table"].GetString());
    // A language without a label table has null in the file and an empty string in the compiled
    // table. The null check has to come first, as GetString is only allowed on a string.
    EXPECT_EQ(language.label_table,
              row["label_table"].IsNull() ? "" : std::string_view(row["label_table"].GetString()));
  }
  // English must stay the first row, so reordering the file would break this.
  EXPECT_EQ(languages.front().code, "en");
}

TEST(LanguageRegistry, AnswersForExactCodesOnly) {
  struct Case {
    std::string_view code;
    bool registered;
    bool right_to_left;
  };
  // Hebrew is written from right to left, yet "he" answers false: the direction comes from a
  // registered row, not from general knowledge of the language.
  constexpr Case kCases[] = {
      {.code = "en", .registered = true, .right_to_left = false},
      {.code = "ar", .registered = true, .right_to_left = true},
      {.code = "es", .registered = true, .right_to_left = false},
      {.code = "fr", .registered = true, .right_to_left = false},
      {.code = "AR", .registered = false, .right_to_left = false},
      {.code = "he", .registered = false, .right_to_left = false},
      {.code = "", .registered = false, .right_to_left = false},
      {.code = "ar ", .registered = false, .right_to_left = false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(find_interface_language(c.code) != nullptr, c.registered) << c.code;
    EXPECT_EQ(is_supported_language(c.code), c.registered) << c.code;
    EXPECT_EQ(is_right_to_left_language(c.code), c.right_to_left) << c.code;
  }
}

// The markup asks the registry how a language is typeset; a code that is not
// exactly a registered one ("FR" from a hand-edited layout) gets no rule.
TEST(LanguageRegistry, TypographyRulesFollowTheRowsOfExactCodes) {
  // The loop ties the lookups to the rows, but it would also pass if both sides were wrong in the
  // same way. The fixed checks on "ar" and "fr" after it rule that out.
  for (const auto& language : interface_languages()) {
    EXPECT_EQ(is_arabic_script_language(language.code), language.script == Script::arabic)
        << language.code;
    EXPECT_EQ(spaces_colon_and_percent(language.code), language.space_before_colon_and_percent)
        << language.code;
  }
  EXPECT_TRUE(is_arabic_script_language("ar"));
  EXPECT_TRUE(spaces_colon_and_percent("fr"));
  // Persian and Urdu use the Arabic script, but without a row of their own they get no rule
  // either.
  for (const std::string_view code : {"AR", "FR", "fr ", "", "fa", "ur"}) {
    EXPECT_FALSE(is_arabic_script_language(code)) << code;
    EXPECT_FALSE(spaces_colon_and_percent(code)) << code;
  }
}

}  // namespace
}  // namespace quorvane
