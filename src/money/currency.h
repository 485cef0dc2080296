#pragma once
// The compiled-in table of ISO 4217 currencies and their minor-unit digits
// (0, 2 or 3). Codes are matched whole, folding only the ASCII letters A-Z;
// nothing is trimmed. Constant data; every lookup is pure and thread-safe.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvane {

struct CurrencyEntry {
  std::string_view code;          // three upper-case letters
  std::string_view english_name;  // not read by any operation
  std::uint8_t digits;
};

// The 154 rows, in ascending order of code.
std::span<const CurrencyEntry> currency_table();

// A code the table does not hold, kept exactly as it was passed.
struct UnknownCurrency {
  std::string code;
  // "unknown currency code: {code}"
  std::string text() const;
  bool operator==(const UnknownCurrency&) const = default;
};

// The digits of code, nothing when the table lacks it.
std::optional<std::uint8_t> lookup_currency_digits(std::string_view code);

// Strict lookup: the digits, or UnknownCurrency for a code the table lacks.
Result<std::uint8_t, UnknownCurrency> find_currency_digits(std::string_view code);

// Lenient lookup: the digits, or 2 for a code the table lacks.
std::uint8_t currency_digits_or_default(std::string_view code);

// A refusal of one of the money commands: the locked application, or a
// currency the table lacks.
struct MoneyCommandError {
  enum class Kind : std::uint8_t { Locked, UnknownCurrency };
  Kind kind = Kind::Locked;
  std::string code;  // UnknownCurrency only

  static MoneyCommandError locked() { return {Kind::Locked, {}}; }
  static MoneyCommandError unknown_currency(UnknownCurrency e) {
    return {Kind::UnknownCurrency, std::move(e.code)};
  }
  // "refused: locked" or "unknown currency code: {code}"
  std::string text() const;
  bool operator==(const MoneyCommandError&) const = default;
};

// The body of the command `currency_digits`: "refused: locked" while `locked`
// is set; otherwise the digits, or nothing (not an error) for a code the table
// lacks. Reads the flag without any other lock; main thread.
Result<std::optional<std::uint8_t>, MoneyCommandError> currency_digits_body(
    const std::atomic<bool>& locked, std::string_view code);

}  // namespace quorvane
