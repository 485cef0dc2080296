/*
 * Checks the byte format that carries a launch's arguments and working folder:
 * write_launch_message encodes them and read_launch_message restores them or refuses. The layout
 * is the mark QVL1, the argument count, each argument as a length and its bytes, then the folder
 * in the same form, with nothing after it.
 */
#include <gtest/gtest.h>

#include "fileopen/launch_message.h"

namespace quorvane {
namespace {

// Writes the number as four bytes, lowest first, so 1 becomes 01 00 00 00. Pushing bytes one by
// one keeps the zeros, which a string literal would end at.
std::string u32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

TEST(LaunchMessage, RoundTripsArgumentsAndFolder) {
  const LaunchMessage m{{"/usr/bin/quorvane", "", "a \"b\" </script>\xE2\x80\xA8.pdf", "\xD9\x85\xD9\x84\xD9\x81.pdf"},
                        "/home/u"};
  auto bytes = write_launch_message(m);
  ASSERT_TRUE(bytes);
  auto back = read_launch_message(*bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(LaunchMessage, MalformedTextBecomesReplacementCharacters) {
  // Lengths count the raw bytes, before any replacement. The literal is split after \xFF because
  // the following "a" would otherwise be read as part of the hex escape.
  const std::string bytes = "QVL1" + u32(1) + u32(2) + "\xFF" "a" + u32(1) + "\xC3";
  auto m = read_launch_message(bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->args[0], "\xEF\xBF\xBD" "a");
  EXPECT_EQ(m->cwd, "\xEF\xBF\xBD");
}

TEST(LaunchMessage, RefusesWhatDoesNotRead) {
  const std::string one_arg = "QVL1" + u32(1) + u32(1) + "q" + u32(0);
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"wrong magic", "QVL2" + u32(1) + u32(1) + "q" + u32(0)},
      {"no arguments", "QVL1" + u32(0) + u32(0)},
      {"too many arguments", "QVL1" + u32(4097)},
      {"count beyond the bytes", "QVL1" + u32(3) + u32(1) + "q" + u32(0)},
      {"length beyond the bytes", "QVL1" + u32(1) + u32(0xFFFFFFFF) + "q"},
      {"no folder", "QVL1" + u32(1) + u32(1) + "q"},
      {"trailing bytes", one_arg + "x"},
      {"over 1 MiB", one_arg + std::string(kMaxLaunchMessageBytes, 'x')},
  };
  // The unmodified message is accepted, even with an empty folder, so each refusal below comes
  // from what its case changed.
  ASSERT_TRUE(read_launch_message(one_arg));
  for (const auto& c : cases) EXPECT_FALSE(read_launch_message(c.bytes)) << c.name;
}

TEST(LaunchMessage, WriterKeepsTheLimits) {
  EXPECT_FALSE(write_launch_message({{}, "/"}));
  EXPECT_FALSE(write_launch_message({std::vector<std::string>(kMaxLaunchArguments + 1, "a"), "/"}));
  EXPECT_TRUE(write_launch_message({std::vector<std::string>(kMaxLaunchArguments, "a"), "/"}));
  // The argument alone fills the limit; the mark and the length fields push the message over it.
  EXPECT_FALSE(write_launch_message({{std::string(kMaxLaunchMessageBytes, 'a')}, "/"}));
}

}  // namespace
}  // namespace quorvane
