#pragma once
// The amounts of document lines, their tax breakdown by rate and the
// document's totals. Integer-only; pure; callable from any thread. On any
// error no partial result is returned.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "money/money.h"
#include "money/records.h"

namespace quorvane {

enum class PricesIncludeTax : bool { No = false, Yes = true };

// The computed amounts of one line, in minor units. Held in memory only.
struct ComputedLine {
  std::int64_t gross = 0;     // qty x unit_price, rounded
  std::int64_t discount = 0;  // 0 without a discount
  std::int64_t net = 0;       // without tax
  std::int64_t tax = 0;
  std::int64_t total = 0;     // net + tax
  std::int64_t rate = 0;      // the line's tax rate, copied

  bool operator==(const ComputedLine&) const = default;
};

// qty x unit_price in minor units, rounded half away from zero; Overflow
// when its magnitude is above kMaxAmountMinor.
MoneyResult<std::int64_t> line_gross(std::int64_t qty, std::int64_t unit_price);

// Computes one line. Errors, first one wins:
//  - Overflow: a gross or total whose magnitude is above kMaxAmountMinor, or
//    a discount, net or tax outside the 64-bit range;
//  - NegativeNotAllowed: a fixed discount below zero;
//  - DiscountExceedsLine: a discount above the gross (a negative gross with no
//    discount fails here too);
//  - InvalidNumber: prices include tax and the rate is -100 % or less, where
//    taking the tax out has no meaning.
// Allocates nothing.
MoneyResult<ComputedLine> compute_line_amounts(std::int64_t qty, std::int64_t unit_price,
                                               const std::optional<Discount>& discount,
                                               std::int64_t tax_rate,
                                               PricesIncludeTax prices_include_tax);

inline MoneyResult<ComputedLine> compute_line_amounts(const Line& line,
                                                      PricesIncludeTax prices_include_tax) {
  return compute_line_amounts(line.qty, line.unit_price, line.discount, line.tax_rate,
                              prices_include_tax);
}

// One row per distinct rate, ascending by rate (negative rates first), with
// the sums of net and tax over the lines of that rate; an empty list for no
// lines. A sum outside the 64-bit range is Overflow.
MoneyResult<std::vector<TaxBreakdownRow>> build_tax_breakdown(std::span<const ComputedLine> lines);

// The document's totals from its computed lines: the sums of net, discount,
// tax and total (the last as gross) and the breakdown. Overflow when a sum
// leaves the 64-bit range.
MoneyResult<Totals> totals_from_computed_lines(std::span<const ComputedLine> lines);

// Computes every line in order and the totals from them; stops at the first
// line that fails with that line's error.
MoneyResult<Totals> compute_totals(std::span<const Line> lines, PricesIncludeTax prices_include_tax);

}  // namespace quorvane
