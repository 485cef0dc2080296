#pragma once
// Integer money arithmetic. Amounts are signed 64-bit counts of the minor
// unit of their currency; products are formed exactly in 128 bits and every
// division rounds half away from zero. Nothing here wraps: a result outside
// the signed 64-bit range is MoneyError::overflow(). All functions are pure
// and may be called from any thread.

#include <cstdint>
#include <limits>

#include "money/error.h"
#include "util/checked.h"
#include "util/result.h"

namespace quorvane {

// GCC and Clang provide a 128-bit integer; in strict C++20 mode the standard
// library does not describe it, so its limits are spelled out here.
using Int128 = __int128;
inline constexpr Int128 kInt128Max = static_cast<Int128>(~static_cast<unsigned __int128>(0) >> 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;
inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

template <class T>
using MoneyResult = Result<T, MoneyError>;

// num / den rounded to the nearest integer, halves away from zero. den must
// be positive: a zero or negative den is a programming error that ends the
// process with "div_round_half_away: den must be positive". The result cannot
// overflow for a positive den.
Int128 div_round_half_away(Int128 num, Int128 den);

// The value as a signed 64-bit integer, or Overflow when it lies outside.
inline MoneyResult<std::int64_t> narrow_to_i64(Int128 v) {
  if (v < kInt64Min || v > kInt64Max) return unexpected(MoneyError::overflow());
  return static_cast<std::int64_t>(v);
}

// The largest magnitude, in minor units, of an amount the program takes in:
// a payment, a line's quantity times unit price and a line's total. Sums of
// stored amounts are then far from the 64-bit range (9223 such amounts fit
// in one sum), so no list, balance or summary overflows on data we accepted.
inline constexpr std::int64_t kMaxAmountMinor = 1'000'000'000'000'000;

// The amount itself, or Overflow when its magnitude is above kMaxAmountMinor.
[[nodiscard]] inline MoneyResult<std::int64_t> check_amount_bound(std::int64_t amount) {
  if (amount > kMaxAmountMinor || amount < -kMaxAmountMinor) return unexpected(MoneyError::overflow());
  return amount;
}

// Checked sums and differences of 64-bit values: Overflow instead of wrapping.
inline MoneyResult<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (add_overflows(a, b, sum)) return unexpected(MoneyError::overflow());
  return sum;
}
inline MoneyResult<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t diff;
  if (sub_overflows(a, b, diff)) return unexpected(MoneyError::overflow());
  return diff;
}

}  // namespace quorvane
