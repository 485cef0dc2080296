/*
 * Checks how Result carries a value or an error, and how two macros hand an error to the caller.
 * Small helper functions split odd from even numbers, and the tests call them along both paths,
 * down to the abort when the absent side is read.
 */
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
  // An error from half leaves quarter here. For 8 the steps are 4, then 2; for 6 the first half
  // gives 3, and the second call refuses it.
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

// With equal types, it is unexpected() that marks the error.
TEST(Result, SameTypeForValueAndErrorStaysApart) {
  Result<std::string, std::string> ok = std::string("v");
  Result<std::string, std::string> bad = unexpected(std::string("e"));
  EXPECT_TRUE(ok.has_value());
  EXPECT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "e");
}

// An error type without a default constructor, as most of ours are.
struct Refusal {
  explicit Refusal(std::string why) : text(std::move(why)) {}
  std::string text;
};

Result<void, Refusal> refuse_odd(int x) {
  if (x % 2 != 0) return unexpected(Refusal("odd"));
  return {};
}

TEST(Result, VoidNeedsNoDefaultError) {
  EXPECT_TRUE(refuse_odd(2).has_value());
  EXPECT_EQ(refuse_odd(1).error().text, "odd");
}

// The checks stay in release builds too, where NDEBUG is defined.
TEST(ResultDeathTest, ReadingTheWrongSideAbortsWithTheCheck) {
  // The pattern wants the file name and some line number ahead of the failed condition.
  EXPECT_DEATH((void)half(3).value(), "result.h:[0-9]+: check failed: has_value\\(\\)");
  EXPECT_DEATH((void)half(2).error(), "check failed: !has_value\\(\\)");
  EXPECT_DEATH(refuse_odd(1).value(), "check failed: has_value\\(\\)");
  EXPECT_DEATH((void)refuse_odd(2).error(), "check failed: !has_value\\(\\)");
}

}  // namespace
}  // namespace quorvane
