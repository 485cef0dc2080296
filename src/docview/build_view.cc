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

std::string printed_value(std::string_view value, ValueFormat format, DateStyle style) {
  return format == ValueFormat::date ? printed_date(value, style) : std::string(value);
}

// Each of the document's printed values into its member of the view, as
// its row of DOCUMENT_VALUES prints it.
void print_document_values(const Document& document, DateStyle style, DocumentView& view) {
  for (std::size_t i = 0; i < DOCUMENT_VALUES.size(); ++i) {
    const ValueFormat format = DOCUMENT_VALUES[i].format;
    const DocumentValueMembers& members = DOCUMENT_VALUE_MEMBERS[i];
    if (members.view_text != nullptr) {
      view.*members.view_text = printed_value(document.*members.document_text, format, style);
    } else if (const std::optional<std::string>& value = document.*members.document_optional) {
      view.*members.view_optional = printed_value(*value, format, style);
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

MoneyResult<DocumentView> assemble_document_view(ViewSource source) {
  Document& document = source.document;
  DocumentView view;
  std::vector<ComputedLine> computed;
  computed.reserve(document.lines.size());
  view.lines.reserve(document.lines.size());
  for (Line& line : document.lines) {
    QV_ASSIGN_OR_RETURN(ComputedLine amounts, compute_line_amounts(line, source.prices_include_tax));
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

  view.issuer = std::move(document.issuer);
  view.party = std::move(document.party);
  view.title = std::move(source.title);
  print_document_values(document, source.date_style, view);
  view.purpose = document.purpose;
  view.number_style_sample = std::string(number_style_sample(source.number_style));
  view.date_pattern = std::string(date_style_pattern(source.date_style));
  return view;
}

ViewSource view_source(const Profile& profile, const DocType& doc_type, Document document) {
  return ViewSource{
      .document = std::move(document),
      .title = doc_type.name,
      .prices_include_tax = profile.prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No,
      .number_style = profile.number_style,
      .date_style = profile.date_style,
  };
}

MoneyResult<DocumentView> build_document_view(const Profile& profile, const DocType& doc_type,
                                              const Document& document) {
  return assemble_document_view(view_source(profile, doc_type, document));
}

std::optional<CorrectedDocument> corrected_document(const Document& original, DateStyle date_style) {
  if (!original.number_text || trim_unicode_space(*original.number_text).empty()) return std::nullopt;
  return CorrectedDocument{.number = *original.number_text,
                           .issue_date = printed_date(original.issue_date, date_style)};
}

}  // namespace quorvane
