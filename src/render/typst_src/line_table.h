#pragma once
// The line table: the one part of a page that flows, a Typst table of the
// view's lines that breaks across pages and repeats its header row.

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

// Appends the table markup of the line-table block `table` for the view's
// lines on a page of direction `page_dir`: the block's text rules, then the
// table with its header row (labels in the generation's languages) and one
// unbreakable cell per line and column. Never fails.
void append_line_table_markup(std::string& out, const Block& table, Dir page_dir,
                              const DocumentView& view, PriceColumns prices);
std::string line_table_markup(const Block& table, Dir page_dir, const DocumentView& view,
                              PriceColumns prices = PriceColumns::Shown);

}  // namespace quorvane
