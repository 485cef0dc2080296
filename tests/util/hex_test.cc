#include "util/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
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
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    want += digits;
  }
  EXPECT_EQ(hex_lower(all), want);
}

}  // namespace
}  // namespace quorvane
