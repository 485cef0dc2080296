/*
 * Checks how the interface language is chosen. A platform locale name is first reduced to a bare
 * lower-case code, with "en" for anything unusable; the choice then goes to a supported saved
 * language, next to the system's, and last to English. FixedLocale stands in for the platform, so
 * the results don't depend on the machine running the tests.
 */
#include "locale/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fixed_locale.h"

namespace quorvane {
namespace {

using testing::FixedLocale;

TEST(NormalizeLanguageTag, CutsTrimsAndLowerCases) {
  struct Case {
    std::string_view name;
    std::string_view code;
  };
  // Spaces are trimmed, the name is cut at the first hyphen, underscore, dot or at sign, and two
  // or three letters from a to z must remain: " \tes-MX\n" becomes es-MX and then es. The literal
  // with the no-break space is split in two because the a of "ar" would otherwise be read as
  // another hex digit.
  constexpr Case kCases[] = {
      {.name = "fr-CA", .code = "fr"},
      {.name = "en_US.UTF-8", .code = "en"},
      {.name = "en-US", .code = "en"},
      {.name = "zh-Hans-CN", .code = "zh"},
      {.name = "sr@latin", .code = "sr"},
      {.name = "de.UTF-8", .code = "de"},
      {.name = "FIL", .code = "fil"},
      {.name = " \tes-MX\n", .code = "es"},
      {.name = "\xc2\xa0" "ar\xe3\x80\x80", .code = "ar"},  // no-break and ideographic spaces
      {.name = "x", .code = "en"},
      {.name = "abcd", .code = "en"},
      {.name = "e1", .code = "en"},
      {.name = "", .code = "en"},
      {.name = "   ", .code = "en"},
      {.name = "-US", .code = "en"},
      {.name = "C", .code = "en"},
      {.name = "POSIX", .code = "en"},
      {.name = "\xc3\xa9s", .code = "en"},  // a letter outside a to z
      {.name = "f r", .code = "en"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(normalize_language_tag(c.name), c.code) << "'" << c.name << "'";
  }
}

TEST(ResolveUiLanguage, SavedChoiceThenSystemThenEnglish) {
  struct Case {
    std::optional<std::string_view> saved;
    std::string_view system;
    std::string_view language;
  };
  // A saved choice is trimmed but not lower-cased, so " es " counts and "EN" does not. In the last
  // row "de" is not supported and "x" is no usable name, which leaves English.
  const Case kCases[] = {
      {.saved = std::nullopt, .system = "fr-CA", .language = "fr"},
      {.saved = std::nullopt, .system = "de-DE", .language = "en"},
      {.saved = std::nullopt, .system = "AR", .language = "ar"},
      {.saved = " es ", .system = "fr", .language = "es"},
      {.saved = "es", .system = "de", .language = "es"},
      // Saved choices are compared exactly: these mean "follow the system".
      {.saved = "EN", .system = "fr", .language = "fr"},
      {.saved = "FR", .system = "de", .language = "en"},
      {.saved = "auto", .system = "es_ES.UTF-8", .language = "es"},
      {.saved = "", .system = "ar", .language = "ar"},
      {.saved = "de", .system = "x", .language = "en"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(resolve_ui_language(c.saved, c.system), c.language)
        << (c.saved ? std::string(*c.saved) : "(none)") << " / " << c.system;
  }
}

// Detection doesn't ask whether the language is supported: "de" and "fil" come back as they are,
// and it's resolve_ui_language that replaces them. A missing name is treated like an empty one.
TEST(DetectSystemLanguage, NormalizesThePlatformName) {
  EXPECT_EQ(detect_system_language(FixedLocale("de_DE.UTF-8")), "de");
  EXPECT_EQ(detect_system_language(FixedLocale("fil-PH")), "fil");
  EXPECT_EQ(detect_system_language(FixedLocale("")), "en");
  EXPECT_EQ(detect_system_language(FixedLocale(std::nullopt)), "en");
}

}  // namespace
}  // namespace quorvane
