/*
 * Checks hex encoding and decoding, against fixed rows and then over the 256 byte values. The
 * encoder is compared with the C library first, and its output then serves as input for the
 * decoder's round trip, so a failure there can also come from the encoder. Decoding answers with
 * bytes or with nothing, and a single digit's value is -1 when it is refused.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

TEST(HexLower, TwoLowerCaseDigitsPerByteHighDigitFirst) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string before;
    std::string want;
  };
  const Case cases[] = {
      {.bytes = {}, .before = "", .want = ""},
      {.bytes = {}, .before = "x", .want = "x"},
      {.bytes = {0x00, 0xff, 0x0a, 0xA5}, .before = "x", .want = "x00ff0aa5"},
      {.bytes = {0x10, 0x01}, .before = "", .want = "1001"},
  };
  for (const Case& c : cases) {
    // out starts with the row's earlier text, since append_hex_lower has to add after it and not
    // replace it.
    std::string out = c.before;
    append_hex_lower(c.bytes, out);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(c.before + hex_lower(c.bytes), c.want);
  }

  // Every byte value, against the C library's own "%02x".
  std::vector<std::uint8_t> all;
  std::string want;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<std::uint8_t>(b));
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    want += digits;
  }
  EXPECT_EQ(hex_lower(all), want);
}

TEST(DecodeHex, TwoDigitsPerByteOrNothing) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    std::string_view hex;
    HexCase accepted;
    std::optional<Bytes> want;
  };
  const Case cases[] = {
      {.hex = "", .accepted = HexCase::either, .want = Bytes{}},
      {.hex = "000fa5ff", .accepted = HexCase::either, .want = Bytes{0x00, 0x0f, 0xa5, 0xff}},
      {.hex = "000FA5ff", .accepted = HexCase::either, .want = Bytes{0x00, 0x0f, 0xa5, 0xff}},
      {.hex = "000fa5ff", .accepted = HexCase::lower_only, .want = Bytes{0x00, 0x0f, 0xa5, 0xff}},
      {.hex = "000FA5ff", .accepted = HexCase::lower_only, .want = std::nullopt},
      {.hex = "0", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "abc", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "0g", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "+1", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = " 1", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "0x", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "zz00", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = "00zz", .accepted = HexCase::either, .want = std::nullopt},
      {.hex = std::string_view("0\0", 2), .accepted = HexCase::either, .want = std::nullopt},
  };
  // The row with an embedded zero gives its length, 2, because a plain literal would end the view
  // at the zero and test only the odd length.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_hex(c.hex, c.accepted), c.want) << c.hex;
  }

  // Every byte value comes back from its own spelling, in either case.
  Bytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  std::string upper = hex_lower(all);
  // Digits sort below 'a' in ASCII, so they pass unchanged and just the letters a to f move to A
  // to F.
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' ? ch - 'a' + 'A' : ch);
  EXPECT_EQ(decode_hex(hex_lower(all), HexCase::lower_only), all);
  // With no second argument decode_hex has to take upper case.
  EXPECT_EQ(decode_hex(upper), all);
}

TEST(DecodeHex, OneDigitTakesTheCasesAsked) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('f'), 15);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('F', HexCase::lower_only), -1);
  // The punctuation and the two letters are the direct neighbours of the digit ranges: '/' and ':'
  // around 0-9, '@' and 'G' around A-F, '`' and 'g' around a-f.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(hex_digit_value(c), -1) << c;
}

}  // namespace
}  // namespace quorvane
