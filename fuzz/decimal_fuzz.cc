// Typed decimal text and line-editor rows from arbitrary bytes. Beyond "no
// crash, no undefined behaviour", every value that reads must print and read
// back to itself, and every display text must read back once its grouping is
// removed.
//
// Input: byte 0 picks the road and the scale, the rest is the text. On the row
// road the text is split at '|' into qty, unit price, tax rate, discount kind
// and discount value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "money/decimal.h"
#include "money/editor.h"
#include "money/line.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string without(std::string_view text, char c) {
  std::string out;
  for (char x : text)
    if (x != c) out += x;
  return out;
}

void decimal_road(std::string_view text, std::uint32_t max) {
  auto parsed = parse_decimal_text(text, max);
  if (!parsed) return;
  check(*parsed >= 0);
  auto narrow = narrow_to_i64(*parsed);
  if (!narrow) return;
  const std::int64_t v = *narrow;

  const std::string edit = format_scaled_decimal(v, max, 0);
  auto again = parse_decimal_i64(edit, max);
  check(again.has_value() && *again == v);

  if (max > 255) return;
  const auto digits = static_cast<std::uint8_t>(max);
  const std::string comma = format_money_amount(v, digits, NumberStyle::comma_thousands_period_decimal);
  auto shown = parse_decimal_i64(without(comma, ','), max);
  check(shown.has_value() && *shown == v);
  // The other two styles differ from the first only in their marks.
  std::string period = format_money_amount(v, digits, NumberStyle::period_thousands_comma_decimal);
  std::string space = format_money_amount(v, digits, NumberStyle::space_thousands_comma_decimal);
  check(period.size() == comma.size() && space.size() == comma.size());
}

void row_road(std::string_view text, std::uint8_t selector) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (fields.size() < 4) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) break;
    fields.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  fields.emplace_back(text.substr(start));
  fields.resize(5);

  LineAmountsText row{.qty = fields[0], .unit_price = fields[1], .tax_rate = fields[2]};
  if (selector & 0x10) row.discount = DiscountText{fields[3], fields[4]};
  static constexpr std::string_view kCurrencies[] = {"EUR", "JPY", "KWD", "xyz"};
  const std::string_view currency = kCurrencies[selector & 3];

  const std::vector<LineAmountsText> rows = {row};
  auto parsed = parse_line_amount_rows(currency, rows);
  if (!parsed) return;
  check(parsed->lines.empty() != parsed->errors.empty());
  if (parsed->lines.empty()) return;

  const std::uint8_t digits = currency_digits_or_default(currency);
  const auto text_again = line_amounts_to_text(parsed->lines, digits);
  auto reparsed = parse_line_amount_rows(currency, text_again);
  check(reparsed.has_value() && reparsed->errors.empty() && reparsed->lines == parsed->lines);

  const LineAmounts& l = parsed->lines[0];
  for (auto mode : {PricesIncludeTax::No, PricesIncludeTax::Yes}) {
    auto line = compute_line_amounts(l.qty, l.unit_price, l.discount, l.tax_rate, mode);
    if (!line) continue;
    check(line->total == line->net + line->tax);
    check(line->discount <= line->gross);
    auto totals = totals_from_computed_lines(std::vector<ComputedLine>{*line, *line});
    if (totals) check(totals->breakdown.size() == 1 && totals->gross == 2 * line->total);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector & 0x80) {
    row_road(text, selector);
  } else {
    // Mostly the scales in use (0 to 7), now and then a large one.
    const std::uint32_t max = (selector & 0x40) ? (selector & 0x3F) * 5u : (selector & 0x07);
    decimal_road(text, max);
  }
  return 0;
}
