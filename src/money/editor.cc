/*
 * Converts rows of typed line amounts into stored integers and back, with the same scales in both
 * directions. parse_line_amount_rows resolves the currency first, since its digits set the scale
 * of prices and fixed discounts. It then reads the fields one by one, recording each failure and
 * carrying on, so that a single pass gathers the errors of all rows. The two body functions put
 * the lock test in front and turn an unknown currency into a command error.
 */
#include "money/editor.h"

#include <charconv>
#include <optional>

#include "money/decimal.h"
#include "money/line.h"

namespace quorvane {
namespace {

constexpr std::uint32_t kQtyDecimals = 2;
constexpr std::uint32_t kRateDecimals = 3;
// Together with kQtyDecimals this makes the six extra decimals that line_gross divides away.
// Changing either one alone would put every gross off by a power of ten.
constexpr std::uint32_t kUnitPriceExtraDecimals = 4;

// A field left empty reads as zero rather than as a bad number.
MoneyResult<std::int64_t> parse_field(std::string_view text, std::uint32_t max_decimals) {
  if (trim_unicode_space(text).empty()) return std::int64_t{0};
  return parse_decimal_i64(text, max_decimals);
}

// Parses one field; a failure is recorded and leaves `ok` false.
std::int64_t take_field(std::string_view text, std::uint32_t max_decimals, std::uint64_t line,
                        std::string_view field, std::vector<LineAmountsError>& errors, bool& ok) {
  auto v = parse_field(text, max_decimals);
  if (v) return *v;
  push_line_amount_error(errors, line, field, v.error());
  ok = false;
  // Only a placeholder: with ok false the row is never stored.
  return 0;
}

}  // namespace

std::string line_amounts_error_message(const MoneyError& error) {
  switch (error.kind) {
    case MoneyError::Kind::InvalidNumber:
      return "is not a number";
    case MoneyError::Kind::NegativeNotAllowed:
      return "cannot be negative";
    case MoneyError::Kind::TooManyDecimalPlaces: {
      // A 32-bit count needs at most ten digits, so the conversion cannot run out of room.
      char buf[16];
      auto res = std::to_chars(buf, buf + sizeof buf, error.max);
      const std::string max(buf, static_cast<std::size_t>(res.ptr - buf));
      return "takes at most " + max + " decimal places";
    }
    case MoneyError::Kind::Overflow:
      return "is too large";
    case MoneyError::Kind::DiscountExceedsLine:
      return "exceeds the line";
  }
  return "is not a number";
}

std::string_view line_amounts_error_reason(const MoneyError& error) {
  switch (error.kind) {
    case MoneyError::Kind::InvalidNumber:
      return "not_a_number";
    case MoneyError::Kind::NegativeNotAllowed:
      return "negative";
    case MoneyError::Kind::TooManyDecimalPlaces:
      return "too_many_places";
    case MoneyError::Kind::Overflow:
      return "too_large";
    case MoneyError::Kind::DiscountExceedsLine:
      return "exceeds_line";
  }
  // The same fallback as in line_amounts_error_message, so message and reason stay in step.
  return "not_a_number";
}

void push_line_amount_error(std::vector<LineAmountsError>& errors, std::uint64_t line,
                            std::string_view field, const MoneyError& error) {
  // The other kinds carry a max of 0, which would read as a limit of no decimals, so they leave
  // places empty.
  const bool places = error.kind == MoneyError::Kind::TooManyDecimalPlaces;
  errors.push_back(LineAmountsError{.line = line,
                                    .field = std::string(field),
                                    .message = line_amounts_error_message(error),
                                    .reason = std::string(line_amounts_error_reason(error)),
                                    .places = places ? std::optional<std::uint32_t>(error.max) : std::nullopt});
}

Result<LineAmountsParse, UnknownCurrency> parse_line_amount_rows(std::string_view currency,
                                                                 std::span<const LineAmountsText> rows) {
  QV_ASSIGN_OR_RETURN(const std::uint8_t digits, find_currency_digits(currency));
  LineAmountsParse out;
  out.lines.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LineAmountsText& row = rows[i];
    // Starts afresh for each row, so a failure in one row does not keep later rows from having
    // their gross tested.
    bool ok = true;
    LineAmounts line;
    line.qty = take_field(row.qty, kQtyDecimals, i, "qty", out.errors, ok);
    // In a currency with two digits "9.99" is read at scale 6 and stored as 9990000.
    line.unit_price = take_field(row.unit_price, digits + kUnitPriceExtraDecimals, i, "unit_price", out.errors, ok);
    line.tax_rate = take_field(row.tax_rate, kRateDecimals, i, "tax_rate", out.errors, ok);
    if (row.discount && !trim_unicode_space(row.discount->value).empty()) {
      // Only the exact word selects a fixed amount; "Fixed" is a rate.
      const bool fixed = row.discount->kind == "fixed";
      // With two currency digits, "10" becomes 1000 minor units as a fixed amount, but 10000
      // thousandths of a percent as a rate.
      auto v = parse_decimal_i64(row.discount->value, fixed ? digits : kRateDecimals);
      if (v) {
        line.discount = fixed ? Discount::fixed(*v) : Discount::rate(*v);
      } else {
        push_line_amount_error(out.errors, i, "discount", v.error());
        ok = false;
      }
    }
    // Each field may be fine on its own while their product is not.
    if (ok) {
      // Skipped after a failed field, whose placeholder zero would make the product meaningless.
      // The error is filed under unit_price even when the quantity is the large factor.
      if (auto gross = line_gross(line.qty, line.unit_price); !gross) {
        push_line_amount_error(out.errors, i, "unit_price", gross.error());
        ok = false;
      }
    }
    if (ok) out.lines.push_back(line);
  }
  // Rows that read well are dropped too: a list with gaps would no longer match the typed rows by
  // index.
  if (!out.errors.empty()) out.lines.clear();
  return out;
}

// With the digits of the same currency the text reads back to the same integers, except that
// parse_line_amount_rows refuses the "-" of a negative value.
std::vector<LineAmountsText> line_amounts_to_text(std::span<const LineAmounts> lines, std::uint8_t digits) {
  std::vector<LineAmountsText> out;
  out.reserve(lines.size());
  for (const LineAmounts& line : lines) {
    LineAmountsText text{
        .qty = format_scaled_decimal(line.qty, kQtyDecimals, 0),
        .unit_price = format_scaled_decimal(line.unit_price, digits + kUnitPriceExtraDecimals, digits),
        .tax_rate = format_scaled_decimal(line.tax_rate, kRateDecimals, 0),
        .discount = std::nullopt,
    };
    if (line.discount) {
      if (line.discount->kind == Discount::Kind::Fixed) {
        // This word must stay the one parse_line_amount_rows compares with, or the amount would be
        // read back as a rate.
        text.discount = DiscountText{"fixed", format_scaled_decimal(line.discount->value, digits, 0)};
      } else {
        text.discount = DiscountText{"rate", format_scaled_decimal(line.discount->value, kRateDecimals, 0)};
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

Result<LineAmountsParse, MoneyCommandError> parse_line_amounts_body(
    const std::atomic<bool>& locked, std::string_view currency, std::span<const LineAmountsText> lines) {
  // Tested once on entry; setting the flag later does not stop a conversion under way.
  if (locked.load()) return unexpected(MoneyCommandError::locked());
  auto parsed = parse_line_amount_rows(currency, lines);
  // Only an unknown currency fails the command. Errors in fields travel inside the successful
  // result, in its errors list.
  if (!parsed) return unexpected(MoneyCommandError::unknown_currency(std::move(parsed).error()));
  return std::move(parsed).value();
}

Result<std::vector<LineAmountsText>, MoneyCommandError> format_line_amounts_body(
    const std::atomic<bool>& locked, std::string_view currency, std::span<const LineAmounts> lines) {
  if (locked.load()) return unexpected(MoneyCommandError::locked());
  // Looked up even when there are no lines, so an unknown currency is refused for an empty list
  // too.
  auto digits = find_currency_digits(currency);
  if (!digits) return unexpected(MoneyCommandError::unknown_currency(std::move(digits).error()));
  return line_amounts_to_text(lines, *digits);
}

}  // namespace quorvane
