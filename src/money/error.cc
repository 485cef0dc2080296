/*
 * Spells a MoneyError as its fixed debug text and streams that same text; only
 * TooManyDecimalPlaces carries a number, written with to_chars so that no locale can add grouping
 * to it.
 */
#include "money/error.h"

#include <charconv>

namespace quorvane {

std::string MoneyError::debug_text() const {
  switch (kind) {
    case Kind::InvalidNumber:
      return "InvalidNumber";
    case Kind::NegativeNotAllowed:
      return "NegativeNotAllowed";
    case Kind::TooManyDecimalPlaces: {
      char buf[16];
      // Sixteen characters hold every 32-bit value.
      auto res = std::to_chars(buf, buf + sizeof buf, max);
      const std::string number(buf, static_cast<std::size_t>(res.ptr - buf));
      return "TooManyDecimalPlaces { max: " + number + " }";
    }
    case Kind::Overflow:
      return "Overflow";
    case Kind::DiscountExceedsLine:
      return "DiscountExceedsLine";
  }
  // Reached only by a kind outside the enumeration.
  return "InvalidNumber";
}

std::ostream& operator<<(std::ostream& os, const MoneyError& e) { return os << e.debug_text(); }

}  // namespace quorvane
