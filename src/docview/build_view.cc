#include "docview/build_view.h"

#include <utility>

namespace quorvane {

namespace {

std::optional<std::string> format_optional_date(const std::optional<std::string>& date,
                                                DateStyle style) {
  if (!date) return std::nullopt;
  return format_date_by_style(*date, style);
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
    view.lines.push_back(ViewLine{.line = std::move(line),
                                  .gross = amounts.gross,
                                  .discount_amount = amounts.discount,
                                  .net = amounts.net,
                                  .tax = amounts.tax});
  }
  QV_ASSIGN_OR_RETURN(view.totals, totals_from_computed_lines(computed));

  view.issuer = std::move(input.issuer);
  view.party = std::move(input.party);
  view.title = std::move(input.title);
  view.issue_date = format_date_by_style(input.issue_date, input.date_style);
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

}  // namespace quorvane
