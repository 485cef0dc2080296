/*
 * Checks the Base64 encoder against known pairs that cover each padding length.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

TEST(Base64, TheStandardAlphabetWithPadding) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // RFC 4648's vectors, and the two characters past the letters and digits.
  for (const Case& c : {Case{.bytes = "", .text = ""}, Case{.bytes = "f", .text = "Zg=="},
                        Case{.bytes = "fo", .text = "Zm8="}, Case{.bytes = "foo", .text = "Zm9v"},
                        Case{.bytes = "foob", .text = "Zm9vYg=="}, Case{.bytes = "fooba", .text = "Zm9vYmE="},
                        Case{.bytes = "foobar", .text = "Zm9vYmFy"}, Case{.bytes = "\xfb\xff", .text = "+/8="}}) {
    // Converting to unsigned bytes keeps values above 127 intact. For fb ff the six-bit groups are
    // 62, 63 and 60, giving '+', '/' and '8', then one '='.
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(base64_text(bytes), c.text) << c.text;
  }
}

}  // namespace
}  // namespace quorvane
