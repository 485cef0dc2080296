#include "money/money.h"

#include <cstdio>
#include <cstdlib>

namespace quorvane {

Int128 div_round_half_away(Int128 num, Int128 den) {
  if (den <= 0) {
    std::fputs("div_round_half_away: den must be positive\n", stderr);
    std::abort();
  }
  // Most products fit in 64 bits, where division is far cheaper than the
  // 128-bit library routine.
  if (num >= kInt64Min && num <= kInt64Max && den <= kInt64Max) {
    const auto n = static_cast<std::int64_t>(num);
    const auto d = static_cast<std::int64_t>(den);
    std::int64_t q = n / d;
    const std::int64_t r = n - q * d;
    const std::int64_t mag = r < 0 ? -r : r;
    if (mag != 0 && mag >= d - mag) q += n >= 0 ? 1 : -1;
    return q;
  }
  Int128 q = num / den;
  Int128 r = num - q * den;
  Int128 mag = r < 0 ? -r : r;  // |r| < den, so negating cannot overflow.
  // 2|r| >= den, written so that 2|r| is never formed.
  if (mag != 0 && mag >= den - mag) q += num >= 0 ? 1 : -1;
  return q;
}

}  // namespace quorvane
