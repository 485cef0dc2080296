#include "util/varint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quorvane {
namespace {

struct Case {
  std::uint64_t value;
  std::string bytes;
};

// Seven bits to a byte, low bits first, the top bit on every byte but the
// last: the edges of each length.
const Case kCases[] = {
    {.value = 0, .bytes = std::string(1, '\0')},
    {.value = 1, .bytes = "\x01"},
    {.value = 127, .bytes = "\x7f"},
    {.value = 128, .bytes = "\x80\x01"},
    {.value = 300, .bytes = "\xac\x02"},
    {.value = 16'383, .bytes = "\xff\x7f"},
    {.value = 16'384, .bytes = "\x80\x80\x01"},
    {.value = std::numeric_limits<std::uint32_t>::max(), .bytes = "\xff\xff\xff\xff\x0f"},
    {.value = std::uint64_t{1} << 63, .bytes = std::string(9, '\x80') + "\x01"},
    {.value = std::numeric_limits<std::uint64_t>::max(), .bytes = std::string(9, '\xff') + "\x01"},
};

TEST(Varint, WritesEachNumberInItsBytes) {
  for (const Case& c : kCases) {
    std::string out = "head";
    append_varint(out, c.value);
    EXPECT_EQ(out, "head" + c.bytes) << c.value;
  }
}

TEST(Varint, TakesEachNumberAndOnlyItsBytes) {
  std::string all;
  for (const Case& c : kCases) all += c.bytes;
  all += "tail";
  std::string_view in = all;
  for (const Case& c : kCases) EXPECT_EQ(take_varint(in), c.value);
  EXPECT_EQ(in, "tail");
}

// The bytes are the program's own: a number cut short, or longer than 64
// bits, is a fault of the program, not a value.
TEST(Varint, StopsTheProgramAtANumberCutShort) {
  const std::string kBroken[] = {"", "\x80", "\xff\xff", std::string(10, '\xff') + "\x01"};
  for (const std::string& bytes : kBroken) {
    std::string_view in = bytes;
    EXPECT_DEATH((void)take_varint(in), "check failed") << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorvane
