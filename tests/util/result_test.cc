#include "util/result.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

Result<int, std::string> half(int x) {
  if (x % 2 != 0) return unexpected(std::string("odd"));
  return x / 2;
}

Result<int, std::string> quarter(int x) {
  QV_ASSIGN_OR_RETURN(int h, half(x));
  return half(h);
}

Result<void, std::string> check_even(int x) {
  QV_TRY(half(x));
  return {};
}

TEST(Result, PassesErrorsOnAndValuesThrough) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error(), "odd");
  EXPECT_TRUE(check_even(4).has_value());
  EXPECT_EQ(check_even(3).error(), "odd");
}

TEST(Result, SameTypeForValueAndErrorStaysApart) {
  Result<std::string, std::string> ok = std::string("v");
  Result<std::string, std::string> bad = unexpected(std::string("e"));
  EXPECT_TRUE(ok.has_value());
  EXPECT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "e");
}

}  // namespace
}  // namespace quorvane
