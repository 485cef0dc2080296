/*
 * Checks that load_shared_library fills the address array when each name is found, and on failure
 * leaves it untouched and returns a message. A result of nullopt therefore means success.
 */
#include "util/shared_library.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace quorvane {
namespace {

TEST(SharedLibrary, FillsEveryAddressOrNone) {
  std::array<void*, 2> symbols{};
  constexpr std::array<const char*, 2> names = {"strlen", "memchr"};
  ASSERT_EQ(load_shared_library("libc.so.6", names, symbols), std::nullopt);
  using Strlen = std::size_t (*)(const char*);
  EXPECT_EQ(reinterpret_cast<Strlen>(symbols[0])("four"), 4u);
  EXPECT_NE(symbols[1], nullptr);

  std::array<void*, 2> untouched{};
  constexpr std::array<const char*, 2> one_missing = {"strlen", "qv_no_such_function"};
  // strlen exists and comes first, so a loader that stored addresses as it went would leave the
  // array half filled.
  EXPECT_EQ(load_shared_library("libc.so.6", one_missing, untouched),
            "libc.so.6 has no qv_no_such_function");
  EXPECT_EQ(untouched, (std::array<void*, 2>{}));

  const std::optional<std::string> absent = load_shared_library("libqv-no-such-library.so.9", names, untouched);
  ASSERT_TRUE(absent.has_value());
  // rfind with start 0 tests for a prefix; the reason that follows is left open.
  EXPECT_EQ(absent->rfind("libqv-no-such-library.so.9 could not be loaded: ", 0), 0u) << *absent;
  EXPECT_EQ(untouched, (std::array<void*, 2>{}));
}

}  // namespace
}  // namespace quorvane
