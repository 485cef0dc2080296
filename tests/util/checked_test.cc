/*
 * Checks the overflow-reporting add, subtract and multiply helpers against tables of edge cases.
 * Each table fixes one choice of operand and result types; check walks its rows, and run picks the
 * helper that the row's op asks for. A row states whether the true result misses the result type,
 * and its value when it fits. The last test asks for an answer at compile time.
 */
#include "util/checked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorvane {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kUMax = std::numeric_limits<std::uint64_t>::max();

enum class Op { add, sub, mul };

template <class A, class B, class R>
struct Case {
  Op op;
  A a;
  B b;
  bool overflows;
  R result;  // when it does not
};

template <class A, class B, class R>
bool run(const Case<A, B, R>& c, R& out) {
  switch (c.op) {
    case Op::add: return add_overflows(c.a, c.b, out);
    case Op::sub: return sub_overflows(c.a, c.b, out);
    case Op::mul: return mul_overflows(c.a, c.b, out);
  }
  // Reached for an Op outside the three enumerators; it reports an overflow, so a row that expects
  // a value fails.
  return true;
}

template <class A, class B, class R, std::size_t N>
void check(const Case<A, B, R> (&cases)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto& c = cases[i];
    R out{};
    EXPECT_EQ(run(c, out), c.overflows) << "case " << i;
    // After an overflow the content of out is not checked, so the 0 in such rows is a filler.
    if (!c.overflows) {
      EXPECT_EQ(out, c.result) << "case " << i;
    }
  }
}

// The question is whether the true value fits the result, at each edge of
// the result's type.
TEST(Checked, SignedSixtyFourBits) {
  const Case<std::int64_t, std::int64_t, std::int64_t> kCases[] = {
      {Op::add, kMax - 1, 1, false, kMax},
      {Op::add, kMax, 1, true, 0},
      {Op::add, kMin, -1, true, 0},
      {Op::add, kMax, kMin, false, -1},
      {Op::sub, kMin + 1, 1, false, kMin},
      {Op::sub, kMin, 1, true, 0},
      {Op::sub, 0, kMin, true, 0},
      {Op::sub, -1, kMin, false, kMax},
      {Op::mul, kMin, -1, true, 0},
      {Op::mul, kMin, 1, false, kMin},
      {Op::mul, 3'037'000'499, 3'037'000'499, false, 9'223'372'030'926'249'001},
      {Op::mul, 3'037'000'500, 3'037'000'500, true, 0},
      {Op::mul, kMax, 0, false, 0},
  };
  // The multiply rows stand on either side of the root of kMax: 3'037'000'499 squared still fits,
  // while 3'037'000'500 squared is 9'223'372'037'000'250'000, above 9'223'372'036'854'775'807.
  check(kCases);
}

TEST(Checked, OperandsAndResultOfOtherTypes) {
  // A narrow result.
  const Case<int, int, std::uint8_t> kNarrow[] = {
      {Op::add, 200, 55, false, 255},
      {Op::add, 200, 56, true, 0},
      {Op::sub, 0, 1, true, 0},
      {Op::mul, 16, 16, true, 0},
      {Op::mul, 15, 17, false, 255},
  };
  check(kNarrow);
  // Unsigned operands whose true difference is negative fit a signed result.
  const Case<std::uint64_t, std::uint64_t, std::int64_t> kSignedOfUnsigned[] = {
      {Op::sub, 0, 1, false, -1},
      {Op::sub, 0, std::uint64_t{1} << 63, false, kMin},
      {Op::sub, 0, (std::uint64_t{1} << 63) + 1, true, 0},
      {Op::add, std::uint64_t{1} << 63, 0, true, 0},
  };
  check(kSignedOfUnsigned);
  // A negative operand taken from an unsigned one.
  const Case<std::uint64_t, int, std::uint64_t> kMixed[] = {
      {Op::add, kUMax, -1, false, kUMax - 1},
      {Op::add, 0, -1, true, 0},
      {Op::mul, 2, -1, true, 0},
  };
  // kUMax + -1 has to give kUMax - 1: were the -1 converted to unsigned first, the sum would look
  // like an overflow.
  check(kMixed);
}

TEST(Checked, WorksInConstantExpressions) {
  // The sum is exactly the int32 maximum; an overflow would make it -1 and stop the build at the
  // static_assert.
  constexpr auto sum = [] {
    std::int32_t out = 0;
    return add_overflows(std::int32_t{2'000'000'000}, std::int32_t{147'483'647}, out) ? -1 : out;
  }();
  static_assert(sum == 2'147'483'647);
  EXPECT_EQ(sum, 2'147'483'647);
}

}  // namespace
}  // namespace quorvane
