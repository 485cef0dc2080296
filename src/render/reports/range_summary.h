#pragma once
// The range summary: what one profile issued between two dates, per currency
// (sales counted with their net, tax and gross, credit notes' gross) and the
// purchase orders, as markup for its PDF and as the bytes of its CSV file.
// Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/reports/answers.h"
#include "model/document.h"
#include "model/profile.h"
#include "money/money.h"
#include "money/records.h"

namespace quorvane {

// A document with the totals stored at its issue.
struct DocumentWithTotals {
  Document document{};
  Totals totals{};
};

// Adds up `documents` (in creation order) dated from `from` to `to`, both
// included, comparing texts bytewise; void documents are left out. Sales
// count with their totals, credit notes add their gross to `credit`,
// purchase orders become rows; estimates and other purposes are ignored.
// Both lists come sorted. A sum beyond 64 bits is the money error Overflow.
MoneyResult<RangeSummary> aggregate_range_summary(std::span<const DocumentWithTotals> documents,
                                                  std::string_view from, std::string_view to);

// The index of the row whose code equals `code` byte for byte; a new zero
// row is appended when none does.
std::size_t find_or_add_currency_row(std::vector<CurrencySummaryRow>& rows, std::string_view code);

// The whole markup of the range summary's PDF.
std::string range_summary_markup(const Profile& profile, const RangeSummary& summary);

// The CSV file: UTF-8 with a byte-order mark, records ending in CR LF, the
// currency rows, an empty record, "Purchase orders" and their rows.
std::string build_range_summary_csv(const Profile& profile, const RangeSummary& summary);

// One record: the fields escaped, joined by ",", then CR LF.
std::string join_csv_row(std::span<const std::string> fields);
std::vector<std::string> escape_csv_fields(std::span<const std::string> fields);
// Quoted (inner quotes doubled) when the text holds a comma, a double quote,
// a line feed or a carriage return; else the text unchanged.
std::string escape_csv_field(std::string_view text);
// A text field as a spreadsheet must not run it: one that begins with "=",
// "+", "-", "@", a tab or a carriage return gets a leading "'".
std::string guard_csv_text(std::string_view text);

}  // namespace quorvane
