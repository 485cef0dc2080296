#pragma once
// The line table: the one part of a page that flows, a Typst table of the
// view's lines that breaks across pages and repeats its header row.

#include <cstddef>
#include <string>
#include <string_view>

#include "model/view.h"
#include "model/layout.h"

namespace quorvane {

// True exactly for "qty", "amount", "discount", "tax_rate" and "unit_price".
bool is_numeric_column(std::string_view column);

// The width a column gets from its width text: the text itself when it is a
// length the engine reads (digits with at most one point that has digits on
// both sides, or a point and digits, followed by exactly "%", "fr", "pt" or
// "em"), else "auto". Texts such as "5.pt" or "1.fr" are refused here even
// though they look like lengths, because the engine cannot read them and
// the whole page would fail to compile.
std::string_view line_table_column_width(std::string_view width_text);

// Whether the columns with prices (unit price, discount, amount) are left
// off the table.
enum class PriceColumns { Shown, Hidden };

// What closes the table directly under its lines (a signature, a stamp):
// `markup` is set as the table's last row, across all its columns, and
// stands on the page with the table's last `rows` lines, so that it never
// starts a page alone: they are the table's footer, or, when they are all
// its lines, the table is one block that never breaks
// (kUnbreakableTable before its call). The close's content is placed, so
// that it changes the width of no column.
struct TableClose {
  std::string_view markup;
  std::size_t rows = 0;
};
inline constexpr std::string_view kUnbreakableTable = "#block(breakable: false)[\n";

// How many of the view's last lines can stand with a close on one page
// under the repeated header: the last two, or only the last when the two
// are long, and none when the last alone is long (it then breaks across
// pages as any line does, and the close follows it).
std::size_t lines_kept_with_close(const DocumentView& view);

// Appends the table markup of the line-table block `table` for the view's
// lines on a page of direction `page_dir`: the block's text rules, then the
// table with its header row (labels in the generation's languages) and one
// cell per line and column, then, with `close` and at least one line kept
// with it, the close. Never fails; returns whether the close was written
// (not in a table without columns).
bool append_line_table_markup(std::string& out, const Block& table, Dir page_dir,
                              const DocumentView& view, PriceColumns prices,
                              const TableClose* close = nullptr);
std::string line_table_markup(const Block& table, Dir page_dir, const DocumentView& view,
                              PriceColumns prices = PriceColumns::Shown);

}  // namespace quorvane
