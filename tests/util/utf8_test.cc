/*
 * Checks UTF-8 decoding, validation and trimming on hand-written byte sequences. The decoder's
 * rows also feed the validator, which has to agree with the decoder's valid flag; the trim rows
 * mix white space of one, two and three bytes with look-alikes that must stay.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quorvane {
namespace {

TEST(Utf8, DecodesOneCharacterOrOneBadByte) {
  struct Case {
    std::string_view text;
    char32_t code_point;
    std::size_t size;
    bool valid;
  };
  constexpr Case kCases[] = {
      {.text = "a", .code_point = U'a', .size = 1, .valid = true},
      {.text = "\xC3\xA9x", .code_point = 0xE9, .size = 2, .valid = true},
      {.text = "\xE3\x80\x80", .code_point = 0x3000, .size = 3, .valid = true},
      {.text = "\xF0\x9F\x98\x80", .code_point = 0x1F600, .size = 4, .valid = true},
      {.text = "\xEF\xBF\xBD", .code_point = 0xFFFD, .size = 3, .valid = true},
      // Refused, each taken as one byte: a stray continuation, an overlong
      // space, a surrogate, a sequence cut short, beyond U+10FFFF, F8.
      {.text = "\x80", .code_point = 0xFFFD, .size = 1, .valid = false},
      {.text = "\xC0\xA0", .code_point = 0xFFFD, .size = 1, .valid = false},
      {.text = "\xED\xA0\x80", .code_point = 0xFFFD, .size = 1, .valid = false},
      {.text = "\xE2\x80", .code_point = 0xFFFD, .size = 1, .valid = false},
      {.text = "\xF4\x90\x80\x80", .code_point = 0xFFFD, .size = 1, .valid = false},
      {.text = "\xF8\x88\x80\x80\x80", .code_point = 0xFFFD, .size = 1, .valid = false},
  };
  for (const auto& c : kCases) {
    // Decodes just the character at offset 0, so the x after C3 A9 does not count into size 2. Bad
    // input gives U+FFFD with size 1, the same code point as the genuine EF BF BD, which is why
    // valid has to be compared too.
    const Utf8Char d = decode_utf8_char(c.text, 0);
    EXPECT_EQ(d.code_point, c.code_point) << testing::PrintToString(c.text);
    EXPECT_EQ(d.size, c.size) << testing::PrintToString(c.text);
    EXPECT_EQ(d.valid, c.valid) << testing::PrintToString(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, ValidityLooksPastLongAsciiRuns) {
  EXPECT_TRUE(is_valid_utf8(""));
  // The multi-byte or bad part sits behind more than eight ASCII bytes, so a check that skips
  // ahead by blocks still has to stop for it.
  EXPECT_TRUE(is_valid_utf8("a plain ASCII text of more than eight bytes \xC3\xA9 and more"));
  EXPECT_FALSE(is_valid_utf8("a plain ASCII text of more than eight bytes \xFF"));
  // Sixteen ASCII bytes, then two bytes of a three-byte sequence that the end of the text cuts
  // short.
  EXPECT_FALSE(is_valid_utf8("sixteen bytes ok\xE2\x82"));
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  constexpr Case kCases[] = {
      {.text = " \t\r\n a b \x0B\x0C", .trimmed = "a b"},
      {.text = "\xC2\xA0\xE3\x80\x80x\xE2\x80\xAF\xC2\x85", .trimmed = "x"},
      {.text = "\xE2\x80\x8Bx", .trimmed = "\xE2\x80\x8Bx"},  // zero width space is no white space
      {.text = "\xC0\xA0x\xC0\xA0", .trimmed = "\xC0\xA0x\xC0\xA0"},  // overlong spaces stay
      {.text = "\xA0x\xA0", .trimmed = "\xA0x\xA0"},  // a bare continuation byte stays
      {.text = " \xE3\x80\x80 ", .trimmed = ""},
      {.text = "", .trimmed = ""},
  };
  // Trimming has to match whole characters at both ends: in the second row C2 A0 and E3 80 80 go
  // in front, E2 80 AF and C2 85 behind.
  for (const auto& c : kCases) {
    EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
  EXPECT_TRUE(is_unicode_white_space(0x1680));
  EXPECT_FALSE(is_unicode_white_space(0x200B));
}

}  // namespace
}  // namespace quorvane
