#pragma once
// Conversion between the amounts of document lines as the line editor shows
// them (plain decimal text, a point as decimal mark) and the scaled integers
// that lines store. Each field is checked on its own; whether a discount
// exceeds its line is left to compute_line_amounts. Pure; the command bodies
// run on the main thread and read only the lock flag.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "money/currency.h"
#include "money/error.h"
#include "money/records.h"

namespace quorvane {

// The editor's short message for a money error: "is not a number", "cannot
// be negative", "takes at most N decimal places", "is too large" or "exceeds
// the line".
std::string line_amounts_error_message(const MoneyError& error);

// The code of the same error, which the page chooses its sentence by:
// "not_a_number", "negative", "too_many_places", "too_large" or
// "exceeds_line".
std::string_view line_amounts_error_reason(const MoneyError& error);

// Appends {line, field, message and reason of error} to errors.
void push_line_amount_error(std::vector<LineAmountsError>& errors, std::uint64_t line,
                            std::string_view field, const MoneyError& error);

// Reads typed rows in the currency's scales: qty with 2 decimals, unit_price
// with digits + 4, tax_rate with 3, a discount of kind exactly "fixed" with
// digits, any other kind as a rate with 3. Empty (or blank) qty, unit_price
// and tax_rate are 0; a blank discount value is no discount. A row whose
// fields all read but whose qty x unit_price is above kMaxAmountMinor in
// magnitude gets "is too large" on unit_price. Every field of every row is
// checked; the answer holds every line and no error, or no line
// and every error in line and field order. A currency the table lacks fails
// before any row is looked at.
Result<LineAmountsParse, UnknownCurrency> parse_line_amount_rows(std::string_view currency,
                                                                 std::span<const LineAmountsText> rows);

// The editing text of each line, in order: qty with scale 2, unit_price with
// scale digits + 4 showing at least `digits` decimals, tax_rate with scale 3,
// a fixed discount with scale digits and a rate discount with scale 3. Never
// fails; negative values get a leading "-".
std::vector<LineAmountsText> line_amounts_to_text(std::span<const LineAmounts> lines, std::uint8_t digits);

// The bodies of the commands `parse_line_amounts` and `format_line_amounts`:
// "refused: locked" while `locked` is set, before the currency is looked at;
// then "unknown currency code: {}" for a code the table lacks; otherwise the
// conversion above.
Result<LineAmountsParse, MoneyCommandError> parse_line_amounts_body(
    const std::atomic<bool>& locked, std::string_view currency, std::span<const LineAmountsText> lines);
Result<std::vector<LineAmountsText>, MoneyCommandError> format_line_amounts_body(
    const std::atomic<bool>& locked, std::string_view currency, std::span<const LineAmounts> lines);

}  // namespace quorvane
