/*
 * Computes line amounts in integers, then sums them into document totals and a breakdown by tax
 * rate. compute_totals runs compute_line_amounts on each line, which takes its gross from
 * line_gross, and passes the finished lines to totals_from_computed_lines. Products are formed in
 * 128 bits and narrowed only after rounding. Rounding is done per line and the sums add rounded
 * amounts, so the totals agree with the lines.
 */
#include "money/line.h"

#include <algorithm>

namespace quorvane {
namespace {

constexpr Int128 kPriceScale = 1'000'000;  // hundredths x (digits + 4) -> minor units
constexpr Int128 kRateScale = 100'000;     // thousandths of a percent -> 1

}  // namespace

MoneyResult<std::int64_t> line_gross(std::int64_t qty, std::int64_t unit_price) {
  // A qty of 150 (1.50) at 9990000 (9.99 with two digits) gives 1498500000; divided by the scale
  // that is 1498.5, which rounds to 1499.
  QV_ASSIGN_OR_RETURN(const std::int64_t gross,
                      narrow_to_i64(div_round_half_away(static_cast<Int128>(qty) * unit_price, kPriceScale)));
  return check_amount_bound(gross);
}

MoneyResult<ComputedLine> compute_line_amounts(std::int64_t qty, std::int64_t unit_price,
                                               const std::optional<Discount>& discount,
                                               std::int64_t tax_rate,
                                               PricesIncludeTax prices_include_tax) {
  ComputedLine out;
  QV_ASSIGN_OR_RETURN(out.gross, line_gross(qty, unit_price));

  if (discount) {
    if (discount->kind == Discount::Kind::Rate) {
      // The rate's sign is not tested: a negative rate raises the net.
      QV_ASSIGN_OR_RETURN(out.discount,
                          narrow_to_i64(div_round_half_away(
                              static_cast<Int128>(out.gross) * discount->value, kRateScale)));
    } else {
      if (discount->value < 0) return unexpected(MoneyError::negative_not_allowed());
      out.discount = discount->value;
    }
  }
  // A rate of 150 % on a gross of 1000 gives a discount of 1500 and ends here.
  if (out.discount > out.gross) return unexpected(MoneyError::discount_exceeds_line());
  // The test above keeps this at zero or more. It can still overflow, when a negative rate yields
  // a huge negative discount.
  QV_ASSIGN_OR_RETURN(std::int64_t amount, checked_sub(out.gross, out.discount));

  if (prices_include_tax == PricesIncludeTax::No) {
    out.net = amount;
    QV_ASSIGN_OR_RETURN(out.tax, narrow_to_i64(div_round_half_away(
                                     static_cast<Int128>(out.net) * tax_rate, kRateScale)));
    QV_ASSIGN_OR_RETURN(const std::int64_t total, checked_add(out.net, out.tax));
    QV_ASSIGN_OR_RETURN(out.total, check_amount_bound(total));
  } else {
    // At 20 % (20000) the divisor is 120000: an amount of 1000 gives a net of 833 and leaves 167
    // as tax.
    const Int128 divisor = kRateScale + tax_rate;
    if (divisor <= 0) return unexpected(MoneyError::invalid_number());
    QV_ASSIGN_OR_RETURN(out.net, narrow_to_i64(div_round_half_away(
                                     static_cast<Int128>(amount) * kRateScale, divisor)));
    // The tax takes up the rounding of the net, so net + tax is the amount.
    QV_ASSIGN_OR_RETURN(out.tax, checked_sub(amount, out.net));
    QV_ASSIGN_OR_RETURN(out.total, check_amount_bound(amount));
  }
  out.rate = tax_rate;
  return out;
}

MoneyResult<std::vector<TaxBreakdownRow>> build_tax_breakdown(std::span<const ComputedLine> lines) {
  // A document carries a handful of rates, so a sorted vector searched by
  // bisection beats a node-based map and allocates once per new rate.
  std::vector<TaxBreakdownRow> rows;
  for (const ComputedLine& line : lines) {
    // The rows stay sorted by rate after every insertion; both this search and the ascending
    // result depend on it.
    auto it = std::lower_bound(rows.begin(), rows.end(), line.rate,
                               [](const TaxBreakdownRow& row, std::int64_t rate) { return row.rate < rate; });
    // Inserting can move the rows, so the iterator must be taken anew from the result before the
    // sums are updated.
    if (it == rows.end() || it->rate != line.rate) it = rows.insert(it, TaxBreakdownRow{.rate = line.rate});
    QV_ASSIGN_OR_RETURN(it->net, checked_add(it->net, line.net));
    QV_ASSIGN_OR_RETURN(it->tax, checked_add(it->tax, line.tax));
  }
  return rows;
}

MoneyResult<Totals> totals_from_computed_lines(std::span<const ComputedLine> lines) {
  Totals totals;
  for (const ComputedLine& line : lines) {
    QV_ASSIGN_OR_RETURN(totals.net, checked_add(totals.net, line.net));
    QV_ASSIGN_OR_RETURN(totals.discount, checked_add(totals.discount, line.discount));
    QV_ASSIGN_OR_RETURN(totals.tax, checked_add(totals.tax, line.tax));
    // Adds the line's total, tax included; the line's own gross, taken before discount, is not
    // summed.
    QV_ASSIGN_OR_RETURN(totals.gross, checked_add(totals.gross, line.total));
  }
  QV_ASSIGN_OR_RETURN(totals.breakdown, build_tax_breakdown(lines));
  return totals;
}

MoneyResult<Totals> compute_totals(std::span<const Line> lines, PricesIncludeTax prices_include_tax) {
  std::vector<ComputedLine> computed;
  computed.reserve(lines.size());
  for (const Line& line : lines) {
    QV_ASSIGN_OR_RETURN(ComputedLine c, compute_line_amounts(line, prices_include_tax));
    computed.push_back(c);
  }
  return totals_from_computed_lines(computed);
}

}  // namespace quorvane
