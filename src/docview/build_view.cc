#include "docview/build_view.h"

#include <limits>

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

std::string printed_value(std::string_view value, ValueFormat format, DateStyle style) {
  return format == ValueFormat::date ? printed_date(value, style) : std::string(value);
}

// Each of the document's printed values into its member of the view's
// values, as its row of DOCUMENT_VALUES prints it.
void print_document_values(const Document& document, DateStyle style, DocumentValues& values) {
  for (std::size_t i = 0; i < DOCUMENT_VALUES.size(); ++i) {
    const DocumentValueDef& value = DOCUMENT_VALUES[i];
    const DocumentValueSource& source = DOCUMENT_VALUE_SOURCES[i];
    if (source.text != nullptr) {
      values.*value.text = printed_value(document.*source.text, value.format, style);
    } else if (const std::optional<std::string>& stored = document.*source.optional_text) {
      values.*value.optional_text = printed_value(*stored, value.format, style);
    }
  }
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

MoneyResult<DocumentView> assemble_document_view(const Document& document, const ViewSettings& settings) {
  DocumentView view;
  std::vector<ComputedLine> computed;
  computed.reserve(document.lines.size());
  view.lines.reserve(document.lines.size());
  for (const Line& line : document.lines) {
    QV_ASSIGN_OR_RETURN(ComputedLine amounts, compute_line_amounts(line, settings.prices_include_tax));
    computed.push_back(amounts);
    view.lines.push_back(ViewLine{.line = line,
                                  .gross = amounts.gross,
                                  .discount_amount = amounts.discount,
                                  .net = amounts.net,
                                  .tax = amounts.tax,
                                  .unit_price_extra_digits = unit_price_extra_digits(line, amounts.gross)});
  }
  QV_ASSIGN_OR_RETURN(view.totals, totals_from_computed_lines(computed));

  view.issuer = document.issuer;
  view.party = document.party;
  view.title = settings.title;
  print_document_values(document, settings.date_style, view.values);
  view.purpose = document.purpose;
  view.rows_include_tax = settings.prices_include_tax == PricesIncludeTax::Yes;
  view.number_style_sample = std::string(number_style_sample(settings.number_style));
  view.date_pattern = std::string(date_style_pattern(settings.date_style));
  return view;
}

ViewSettings view_settings(const Profile& profile, const DocType& doc_type) {
  return ViewSettings{
      .title = doc_type.name,
      .prices_include_tax = profile.prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No,
      .number_style = profile.number_style,
      .date_style = profile.date_style,
  };
}

MoneyResult<DocumentView> build_document_view(const Profile& profile, const DocType& doc_type,
                                              const Document& document) {
  return assemble_document_view(document, view_settings(profile, doc_type));
}

std::optional<CorrectedDocument> corrected_document(const Document& original, DateStyle date_style) {
  if (!original.number_text || trim_unicode_space(*original.number_text).empty()) return std::nullopt;
  return CorrectedDocument{.number = *original.number_text,
                           .issue_date = printed_date(original.issue_date, date_style)};
}

}  // namespace quorvane
