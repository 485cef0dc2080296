#pragma once
// Integer arithmetic that says when its exact result leaves the type it is
// stored in, instead of wrapping (unsigned) or being undefined (signed).
// Operands and result may be of different integer types: the question is
// always whether the true value fits `out`.

#include <concepts>

namespace quorvane {

// True when a + b does not fit `out`; otherwise `out` holds it. On true,
// `out` holds the wrapped value, which no caller should read.
template <std::integral A, std::integral B, std::integral R>
[[nodiscard]] constexpr bool add_overflows(A a, B b, R& out) {
  return __builtin_add_overflow(a, b, &out);
}

// True when a - b does not fit `out`; otherwise `out` holds it.
template <std::integral A, std::integral B, std::integral R>
[[nodiscard]] constexpr bool sub_overflows(A a, B b, R& out) {
  return __builtin_sub_overflow(a, b, &out);
}

// True when a * b does not fit `out`; otherwise `out` holds it.
template <std::integral A, std::integral B, std::integral R>
[[nodiscard]] constexpr bool mul_overflows(A a, B b, R& out) {
  return __builtin_mul_overflow(a, b, &out);
}

}  // namespace quorvane
