#pragma once
// MoneyError: why an amount could not be read or computed. Its debug text is
// the only text it has; commands answer it unchanged and the page matches its
// words, so the texts below are a contract.

#include <cstdint>
#include <ostream>
#include <string>

namespace quorvane {

struct MoneyError {
  enum class Kind : std::uint8_t {
    InvalidNumber,
    NegativeNotAllowed,
    TooManyDecimalPlaces,
    Overflow,
    DiscountExceedsLine,
  };

  Kind kind = Kind::InvalidNumber;
  // The number of decimals allowed; meaningful for TooManyDecimalPlaces only.
  std::uint32_t max = 0;

  static constexpr MoneyError invalid_number() { return {Kind::InvalidNumber, 0}; }
  static constexpr MoneyError negative_not_allowed() { return {Kind::NegativeNotAllowed, 0}; }
  static constexpr MoneyError too_many_decimal_places(std::uint32_t max) {
    return {Kind::TooManyDecimalPlaces, max};
  }
  static constexpr MoneyError overflow() { return {Kind::Overflow, 0}; }
  static constexpr MoneyError discount_exceeds_line() { return {Kind::DiscountExceedsLine, 0}; }

  // "InvalidNumber", "NegativeNotAllowed", "TooManyDecimalPlaces { max: 2 }",
  // "Overflow" or "DiscountExceedsLine".
  std::string debug_text() const;

  bool operator==(const MoneyError&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MoneyError& e);

}  // namespace quorvane
