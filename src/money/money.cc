#include "money/money.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace quorvane {

Int128 div_round_half_away(Int128 num, Int128 den) {
  if (den <= 0) {
    std::fputs("div_round_half_away: den must be positive\n", stderr);
    std::abort();
  }
  Int128 q = num / den;
  Int128 r = num - q * den;
  Int128 mag = r < 0 ? -r : r;  // |r| < den, so negating cannot overflow.
  // 2|r| >= den, written so that 2|r| is never formed.
  if (mag != 0 && mag >= den - mag) q += num >= 0 ? 1 : -1;
  return q;
}

MoneyResult<std::int64_t> narrow_to_i64(Int128 v) {
  if (v < kInt64Min || v > kInt64Max) return unexpected(MoneyError::overflow());
  return static_cast<std::int64_t>(v);
}

MoneyResult<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return unexpected(MoneyError::overflow());
  return sum;
}

MoneyResult<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t diff;
  if (__builtin_sub_overflow(a, b, &diff)) return unexpected(MoneyError::overflow());
  return diff;
}

MoneyResult<Money> Money::plus(Money other) const {
  QV_ASSIGN_OR_RETURN(std::int64_t v, checked_add(minor_, other.minor_));
  return Money(v);
}

MoneyResult<Money> Money::minus(Money other) const {
  QV_ASSIGN_OR_RETURN(std::int64_t v, checked_sub(minor_, other.minor_));
  return Money(v);
}

std::ostream& operator<<(std::ostream& os, Money m) { return os << m.minor(); }

}  // namespace quorvane
