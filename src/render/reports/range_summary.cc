/*
 * Totals the documents of a date range and renders the result as report markup or as CSV.
 * aggregate_range_summary filters the documents, sums them per currency, lists the purchase orders
 * and sorts both lists; the two renderers keep that order. Both format amounts and dates with the
 * profile's styles, so the figures read alike. On the CSV side, text cells are guarded first and
 * every field is quoted where needed afterwards.
 */
#include "render/reports/range_summary.h"

#include "locale/date.h"
#include "render/reports/orderings.h"
#include "render/reports/report_markup.h"

namespace quorvane {

namespace {

// Both ends are included. Comparing texts follows the calendar only when all three dates are
// written year first with fixed widths.
bool within(std::string_view date, std::string_view from, std::string_view to) {
  return !bytes_less(date, from) && !bytes_less(to, date);
}

// When checked_add fails, its error is returned and the sum keeps its old value.
MoneyResult<void> add_to(std::int64_t& sum, std::int64_t value) {
  QV_ASSIGN_OR_RETURN(sum, checked_add(sum, value));
  return {};
}

}  // namespace

// Answers an index because push_back may move the rows. Codes must match exactly, so "EUR" and
// "eur" get separate rows.
std::size_t find_or_add_currency_row(std::vector<CurrencySummaryRow>& rows, std::string_view code) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].code == code) return i;
  }
  rows.push_back(CurrencySummaryRow{.code = std::string(code)});
  return rows.size() - 1;
}

MoneyResult<RangeSummary> aggregate_range_summary(std::span<const DocumentWithTotals> documents,
                                                  std::string_view from, std::string_view to) {
  RangeSummary out{.from = std::string(from), .to = std::string(to)};
  for (const DocumentWithTotals& d : documents) {
    const Document& doc = d.document;
    // Void documents are left out of every figure and list, whatever their purpose.
    if (doc.status == Status::void_) continue;
    if (!within(doc.issue_date, from, to)) continue;
    switch (doc.purpose) {
      case Purpose::sales: {
        // Adding a row can invalidate this reference, so it is fetched anew for each document.
        CurrencySummaryRow& row = out.currencies[find_or_add_currency_row(out.currencies, doc.currency)];
        // One failed addition ends the whole aggregation with its error; no partial summary is
        // returned.
        QV_TRY(add_to(row.count_issued, 1));
        QV_TRY(add_to(row.net, d.totals.net));
        QV_TRY(add_to(row.tax, d.totals.tax));
        QV_TRY(add_to(row.gross, d.totals.gross));
        break;
      }
      // Credits do not reduce the sales figures: sales of 1000 and a credit of 200 leave gross
      // 1000 and credit 200. A currency with credits alone still gets a row, with count 0.
      case Purpose::credit: {
        CurrencySummaryRow& row = out.currencies[find_or_add_currency_row(out.currencies, doc.currency)];
        QV_TRY(add_to(row.credit, d.totals.gross));
        break;
      }
      // Purchase orders are listed one by one and enter no currency total.
      case Purpose::purchase:
        out.purchase_orders.push_back(PurchaseOrderRow{.number_text = doc.number_text,
                                                       .party_name = doc.party.name,
                                                       .issue_date = doc.issue_date,
                                                       .currency = doc.currency,
                                                       .gross = d.totals.gross});
        break;
      case Purpose::estimate:
      case Purpose::other:
        break;
    }
  }
  sort_summary_currencies(out.currencies);
  sort_summary_purchase_orders(out.purchase_orders);
  return out;
}

std::string range_summary_markup(const Profile& profile, const RangeSummary& summary) {
  std::string out;
  // The document title keeps the dates as stored; the printed line below uses the profile's date
  // style.
  append_document_head(out, "Range summary " + summary.from + " to " + summary.to);
  append_report_page_setup(out, profile.paper_size);
  append_heading(out, 16, profile.display_name);
  append_space(out, 2);
  append_title(out, 13, "Range summary");
  append_space(out, 2);
  append_text_line(out, format_date_by_style(summary.from, profile.date_style) + " to " +
                            format_date_by_style(summary.to, profile.date_style));
  append_space(out, 10);
  if (summary.currencies.empty()) {
    append_text_line(out, "No documents issued in this range.");
  } else {
    static constexpr std::string_view kHeaders[] = {"Currency", "Count", "Net", "Tax", "Gross", "Credit"};
    std::vector<std::vector<std::string>> rows;
    for (const CurrencySummaryRow& r : summary.currencies) {
      // Amounts are in minor units, so each row is formatted with its own currency code.
      const auto money = [&](std::int64_t v) { return format_report_amount(v, r.code, profile.number_style); };
      rows.push_back({r.code, std::to_string(r.count_issued), money(r.net), money(r.tax), money(r.gross),
                      money(r.credit)});
    }
    // The column count, the alignments, the headers and the cells of each row must agree in
    // number.
    out += report_table_markup(6, "(left, right, right, right, right, right)", kHeaders, rows);
  }
  append_space(out, 16);
  append_heading(out, 12, "Purchase orders");
  append_space(out, 2);
  if (summary.purchase_orders.empty()) {
    append_text_line(out, "None in range.");
  } else {
    static constexpr std::string_view kHeaders[] = {"Number", "Party", "Date", "Currency", "Gross"};
    std::vector<std::vector<std::string>> rows;
    for (const PurchaseOrderRow& r : summary.purchase_orders) {
      rows.push_back({r.number_text.value_or(""), r.party_name, format_date_by_style(r.issue_date, profile.date_style),
                      r.currency, format_report_amount(r.gross, r.currency, profile.number_style)});
    }
    out += report_table_markup(5, "(left, left, left, left, right)", kHeaders, rows);
  }
  return out;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" pipe, new becomes "5"" pipe, new".
std::string escape_csv_field(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::string> escape_csv_fields(std::span<const std::string> fields) {
  std::vector<std::string> out;
  out.reserve(fields.size());
  for (const std::string& f : fields) out.push_back(escape_csv_field(f));
  return out;
}

std::string join_csv_row(std::span<const std::string> fields) {
  std::string out;
  const std::vector<std::string> escaped = escape_csv_fields(fields);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (i) out += ',';
    out += escaped[i];
  }
  out += "\r\n";
  return out;
}

// Spreadsheets may read a cell that starts with one of these characters as a formula; the
// apostrophe marks it as text, so =A1 becomes '=A1. Only the first character counts, so this must
// run before quoting, which would put a quote in front.
std::string guard_csv_text(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    std::string out;
    out.reserve(text.size() + 1);
    out.push_back('\'');
    out.append(text);
    return out;
  }
  return std::string(text);
}

std::string build_range_summary_csv(const Profile& profile, const RangeSummary& summary) {
  // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
  std::string out = "\xef\xbb\xbf";
  const auto record = [&](std::vector<std::string> fields) { out += join_csv_row(fields); };
  record({"Currency", "Count", "Net", "Tax", "Gross", "Credit"});
  for (const CurrencySummaryRow& r : summary.currencies) {
    const auto money = [&](std::int64_t v) { return format_report_amount(v, r.code, profile.number_style); };
    // Counts and amounts go in unguarded, since an apostrophe would turn a negative amount into
    // text.
    record({guard_csv_text(r.code), std::to_string(r.count_issued), money(r.net), money(r.tax), money(r.gross),
            money(r.credit)});
  }
  // An empty line sets off the second table, whose columns differ from the first.
  out += "\r\n";
  record({"Purchase orders"});
  record({"Number", "Party", "Date", "Currency", "Gross"});
  for (const PurchaseOrderRow& r : summary.purchase_orders) {
    record({guard_csv_text(r.number_text.value_or("")), guard_csv_text(r.party_name),
            guard_csv_text(format_date_by_style(r.issue_date, profile.date_style)), guard_csv_text(r.currency),
            format_report_amount(r.gross, r.currency, profile.number_style)});
  }
  return out;
}

}  // namespace quorvane
