/*
 * Checks the ASCII case helpers against all single bytes and a table of text pairs, with emphasis
 * on what must stay unchanged: punctuation and the bytes of UTF-8 text.
 */
#include "util/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvane {
namespace {

TEST(AsciiLower, FoldsOnlyCapitalLettersOfEveryByte) {
  // The counter is an int because a char could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // For example 'A' is 65 and becomes 97, which is 'a'.
    const char want = b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A')) : c;
    EXPECT_EQ(ascii_lower(c), want) << b;
  }
  // UTF-8 passes through whole: "É" and "İ" are not A-Z.
  EXPECT_EQ(ascii_lower(std::string_view("PDF \xc3\x89t\xc3\xa9 \xc4\xb0Z @[`{")),
            "pdf \xc3\x89t\xc3\xa9 \xc4\xb0z @[`{");
  EXPECT_EQ(ascii_lower(std::string_view()), "");
}

TEST(AsciiEqualIgnoringCase, SameTextOnceCapitalsFold) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  constexpr Case kCases[] = {
      {.a = "", .b = "", .equal = true},
      {.a = "eur", .b = "EUR", .equal = true},
      {.a = "HttpS://", .b = "https://", .equal = true},
      {.a = "00FFaa", .b = "00ffAA", .equal = true},
      {.a = "eur", .b = "eu", .equal = false},
      {.a = "eu", .b = "eur", .equal = false},
      {.a = "eur", .b = "eus", .equal = false},
      // '@' and '`', '[' and '{' sit 32 apart like the letters but are not letters.
      {.a = "@[", .b = "`{", .equal = false},
      {.a = "\xc3\x89", .b = "\xc3\xa9", .equal = false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ascii_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  // Compiles only while the comparison can be evaluated at compile time.
  static_assert(ascii_equal_ignoring_case("Pdf", "pDF"));
}

}  // namespace
}  // namespace quorvane
