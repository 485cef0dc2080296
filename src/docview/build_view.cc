#include "docview/build_view.h"

#include <limits>
#include <utility>

namespace quorvane {

namespace {

// A date as the page prints it: in the issuer's style, its day, month and
// year held on one line by no-break spaces ("5 March 2026" never parts
// between the day and the month). A text that is no date stays as it is.
std::string printed_date(std::string_view date, DateStyle style) {
  std::string out = format_date_by_style(date, style);
  if (!read_iso_date(date)) return out;
  for (std::size_t at = out.find(' '); at != std::string::npos; at = out.find(' ', at)) {
    out.replace(at, 1, "\u00a0");
  }
  return out;
}

std::optional<std::string> format_optional_date(const std::optional<std::string>& date,
                                                DateStyle style) {
  if (!date) return std::nullopt;
  return printed_date(*date, style);
}

// A unit price carries four decimals more than its currency. Printed at the
// currency's digits, 315.5066 reads 315.51, and "3 x 315.51" is not the
// 946.52 the line comes to; the price then keeps the decimals it was
// entered with (trailing zeros dropped). A price whose extra decimals do
// not change the line's gross prints as usual.
std::uint8_t unit_price_extra_digits(const Line& line, std::int64_t gross) {
  constexpr std::int64_t kExtraScale = 10000;
  std::int64_t extra = line.unit_price % kExtraScale;
  if (extra == 0) return 0;
  const Int128 rounded = div_round_half_away(line.unit_price, kExtraScale) * kExtraScale;
  if (rounded > std::numeric_limits<std::int64_t>::max() ||
      rounded < std::numeric_limits<std::int64_t>::min()) {
    return 0;
  }
  const MoneyResult<std::int64_t> shown = line_gross(line.qty, static_cast<std::int64_t>(rounded));
  if (shown && *shown == gross) return 0;
  std::uint8_t digits = 4;
  while (extra % 10 == 0) {
    extra /= 10;
    --digits;
  }
  return digits;
}

}  // namespace

MoneyResult<DocumentView> assemble_document_view(ViewInput input) {
  DocumentView view;
  std::vector<ComputedLine> computed;
  computed.reserve(input.lines.size());
  view.lines.reserve(input.lines.size());
  for (Line& line : input.lines) {
    QV_ASSIGN_OR_RETURN(ComputedLine amounts, compute_line_amounts(line, input.prices_include_tax));
    computed.push_back(amounts);
    const std::uint8_t extra_digits = unit_price_extra_digits(line, amounts.gross);
    view.lines.push_back(ViewLine{.line = std::move(line),
                                  .gross = amounts.gross,
                                  .discount_amount = amounts.discount,
                                  .net = amounts.net,
                                  .tax = amounts.tax,
                                  .unit_price_extra_digits = extra_digits});
  }
  QV_ASSIGN_OR_RETURN(view.totals, totals_from_computed_lines(computed));

  view.issuer = std::move(input.issuer);
  view.party = std::move(input.party);
  view.title = std::move(input.title);
  view.issue_date = printed_date(input.issue_date, input.date_style);
  view.supply_date = format_optional_date(input.supply_date, input.date_style);
  view.due_date = format_optional_date(input.due_date, input.date_style);
  view.valid_until = format_optional_date(input.valid_until, input.date_style);
  view.currency = std::move(input.currency);
  view.number_text = std::move(input.number_text);
  view.reference = std::move(input.reference);
  view.notes = std::move(input.notes);
  view.purpose = input.purpose;
  view.number_style_sample = std::string(number_style_sample(input.number_style));
  view.date_pattern = std::string(date_style_pattern(input.date_style));
  return view;
}

MoneyResult<DocumentView> build_document_view(const Profile& profile, const DocType& doc_type,
                                              const Document& document) {
  return assemble_document_view(ViewInput{
      .issuer = document.issuer,
      .party = document.party,
      .title = doc_type.name,
      .purpose = document.purpose,
      .number_text = document.number_text,
      .issue_date = document.issue_date,
      .supply_date = document.supply_date,
      .due_date = document.due_date,
      .valid_until = document.valid_until,
      .reference = document.reference,
      .notes = document.notes,
      .currency = document.currency,
      .lines = document.lines,
      .prices_include_tax = profile.prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No,
      .number_style = profile.number_style,
      .date_style = profile.date_style,
  });
}

std::optional<CorrectedDocument> corrected_document(const Document& original, DateStyle date_style) {
  if (!original.number_text || trim_unicode_space(*original.number_text).empty()) return std::nullopt;
  return CorrectedDocument{.number = *original.number_text,
                           .issue_date = printed_date(original.issue_date, date_style)};
}

}  // namespace quorvane
