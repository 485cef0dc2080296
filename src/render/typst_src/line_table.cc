#include "render/typst_src/line_table.h"

#include <algorithm>
#include <array>

#include "money/currency.h"
#include "model/labels.h"
#include "money/decimal.h"
#include "render/labels.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/text.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 7> kDefaultColumns{
    "description", "qty", "unit", "unit_price", "discount", "tax_rate", "amount"};

bool is_price_column(std::string_view column) {
  return column == "unit_price" || column == "discount" || column == "amount";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// digits, digits "." digits, or "." digits.
bool is_engine_number(std::string_view number) {
  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  if (!std::all_of(whole.begin(), whole.end(), is_digit)) return false;
  if (dot == std::string_view::npos) return !whole.empty();
  const std::string_view frac = number.substr(dot + 1);
  return !frac.empty() && std::all_of(frac.begin(), frac.end(), is_digit);
}

// A unit price (four extra decimals) in minor units, halves away from zero.
std::int64_t unit_price_minor(std::int64_t unit_price) {
  std::int64_t q = unit_price / 10000;
  const std::int64_t r = unit_price % 10000;
  if (r >= 5000) ++q;
  if (r <= -5000) --q;
  return q;
}

struct CellFormat {
  std::uint8_t digits;
  NumberStyle style;
  bool rows_include_tax;
};

void append_cell_text(std::string& out, std::string_view column, const ViewLine& line,
                      const CellFormat& f) {
  const Line& l = line.line;
  if (column == "description") {
    out += l.description;
  } else if (column == "qty") {
    // Hundredths, written with only the decimals they need: 2 days, 1.5 h.
    if (l.qty % 100 == 0) {
      append_money_amount(out, l.qty / 100, 0, f.style);
    } else if (l.qty % 10 == 0) {
      append_money_amount(out, l.qty / 10, 1, f.style);
    } else {
      append_money_amount(out, l.qty, 2, f.style);
    }
  } else if (column == "unit") {
    if (l.unit) out += *l.unit;
  } else if (column == "unit_price") {
    if (line.unit_price_extra_digits == 0) {
      append_money_amount(out, unit_price_minor(l.unit_price), f.digits, f.style);
    } else {
      // The view kept these decimals because they change the line's amount.
      std::int64_t price = l.unit_price;
      for (int i = line.unit_price_extra_digits; i < 4; ++i) price /= 10;
      append_money_amount(out, price, static_cast<std::uint8_t>(f.digits + line.unit_price_extra_digits),
                          f.style);
    }
  } else if (column == "discount") {
    if (l.discount) {
      if (l.discount->kind == Discount::Kind::Fixed) {
        append_money_amount(out, l.discount->value, f.digits, f.style);
      } else {
        out += format_rate_percent(l.discount->value, f.style, markup_label_language());
      }
    }
  } else if (column == "tax_rate") {
    out += format_rate_percent(l.tax_rate, f.style, markup_label_language());
  } else if (column == "amount") {
    // Beside a price that includes tax, the amount is the quantity times
    // that price less the discount (net and tax together), so the row adds
    // up as printed.
    append_money_amount(out, f.rows_include_tax ? line.gross - line.discount_amount : line.net, f.digits,
                        f.style);
  }
}

// A column with nothing in any row only takes width from the description:
// a document without discounts prints no discount column, one without
// units no unit column.
bool column_is_empty(std::string_view column, const DocumentView& view) {
  if (column == "discount") {
    return std::none_of(view.lines.begin(), view.lines.end(),
                        [](const ViewLine& l) { return l.line.discount && l.line.discount->value != 0; });
  }
  if (column == "unit") {
    return std::none_of(view.lines.begin(), view.lines.end(), [](const ViewLine& l) {
      return l.line.unit && !trim_unicode_space(*l.line.unit).empty();
    });
  }
  return false;
}

void append_list(std::string& out, const std::vector<std::string_view>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  if (items.size() == 1) out += ',';
}

// A line's share of a page, in bytes of its free text: a line feed counts
// as a short line of its own.
std::size_t line_weight(const ViewLine& line) {
  constexpr std::size_t kLineFeed = 60;
  std::size_t weight = line.line.description.size();
  if (line.line.unit) weight += line.line.unit->size();
  weight += kLineFeed * static_cast<std::size_t>(std::count(line.line.description.begin(),
                                                            line.line.description.end(), '\n'));
  return weight;
}

}  // namespace

std::size_t lines_kept_with_close(const DocumentView& view) {
  // Lines kept together never break, so together they must stand on a page
  // below the repeated header with the close; this is well short of that
  // in the narrowest description column a table leaves room for.
  constexpr std::size_t kMostKept = 600;
  std::size_t kept = 0;
  std::size_t weight = 0;
  for (auto line = view.lines.rbegin(); line != view.lines.rend() && kept < 2; ++line) {
    weight += line_weight(*line);
    if (weight > kMostKept) break;
    ++kept;
  }
  return kept;
}

bool is_numeric_column(std::string_view column) {
  return column == "qty" || column == "amount" || column == "discount" || column == "tax_rate" ||
         column == "unit_price";
}

std::string_view line_table_column_width(std::string_view width_text) {
  std::size_t unit_start = width_text.size();
  while (unit_start > 0) {
    const char c = width_text[unit_start - 1];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%')) break;
    --unit_start;
  }
  const std::string_view unit = width_text.substr(unit_start);
  if (unit != "%" && unit != "fr" && unit != "pt" && unit != "em") return "auto";
  if (!is_engine_number(width_text.substr(0, unit_start))) return "auto";
  return width_text;
}

namespace {

// The table's columns in the order they print, each with its width and its
// alignment: the block's own (or the default ones), less the price columns
// when prices are hidden and the columns empty in every row.
struct TableColumns {
  std::vector<std::string_view> names;
  std::vector<std::string_view> widths;
  std::vector<std::string_view> aligns;
};

TableColumns table_columns(const Props& props, const DocumentView& view, PriceColumns prices,
                           bool rtl) {
  std::vector<std::string_view> all;
  if (props.columns) {
    all.assign(props.columns->begin(), props.columns->end());
  } else {
    all.assign(kDefaultColumns.begin(), kDefaultColumns.end());
  }
  TableColumns columns;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (prices == PriceColumns::Hidden && is_price_column(all[i])) continue;
    if (column_is_empty(all[i], view)) continue;
    const bool has_entry = props.widths && i < props.widths->size();
    columns.names.push_back(all[i]);
    columns.widths.push_back(is_numeric_column(all[i]) || !has_entry
                                 ? std::string_view("auto")
                                 : line_table_column_width((*props.widths)[i]));
    // A right-to-left page sets the table right to left: its columns are
    // written in their reading order and the engine puts the first at the
    // right, so that the tags and a reader's extraction read the description
    // before the amount, as the eye does. Figures stand flush right in
    // either direction, so that their decimals line up as the totals' do.
    columns.aligns.emplace_back(is_numeric_column(all[i]) || rtl ? "right" : "left");
  }
  return columns;
}

// The header of `column` in the generation's label language and its second
// language: the block's own label, or the default; with the rows tax
// included, the default of the unit price and amount says so, in place of
// a stored label that is only the plain default (as a localized layout
// stores every default), but not of one the user typed.
struct ColumnHeader {
  std::string label;
  std::optional<std::string> second;
};

ColumnHeader column_header(std::string_view column, const TextMap& labels, bool rows_include_tax) {
  const std::string label = lookup_markup_label(BlockKind::line_table, column, labels);
  std::optional<std::string> inclusive;
  if (rows_include_tax) inclusive = tax_inclusive_column_label(column, markup_label_language());
  const auto own = labels.find(std::string(column));
  const bool typed = own != labels.end() && !is_default_block_label(BlockKind::line_table, column, own->second);
  if (!inclusive || typed) return {label, second_language_label(BlockKind::line_table, column, label, labels)};
  std::optional<std::string> second;
  if (const LanguagePair* pair = markup_language_pair()) {
    second = tax_inclusive_column_label(column, pair->second_language);
    if (second && *second == *inclusive) second.reset();
  }
  return {std::move(*inclusive), std::move(second)};
}

// The block's text rules, the table's opening with its columns and rules,
// and its header row of labels.
void append_table_head(std::string& out, const Props& props, const TableColumns& columns,
                       bool rtl, bool rows_include_tax) {
  append_block_text_rules(out, props);
  if (rtl) out += "#set text(dir: rtl)\n#set align(right)\n";
  out += "#show table.cell.where(y: 0): set text(weight: \"bold\")\n";
  out += "#table(\n  columns: (";
  append_list(out, columns.widths);
  out += "),\n  inset: ";
  append_length(out, props.row_inset_pt.value_or(0));
  out += "pt,\n  row-gutter: ";
  append_length(out, props.leading_em.value_or(0));
  out += "em,\n  align: (";
  append_list(out, columns.aligns);
  out += "),\n";
  out += "  fill: (x, y) => if y == 0 { luma(240) },\n";
  out +=
      "  stroke: (x, y) => if y == 0 { (top: 0.8pt + luma(60), bottom: 0.8pt + luma(60)) } "
      "else { (bottom: 0.4pt + luma(200)) },\n";
  out += "  table.header(\n    repeat: ";
  out += props.header_repeat.value_or(true) ? "true" : "false";
  out += ",\n";
  for (std::string_view column : columns.names) {
    const ColumnHeader header = column_header(column, props.labels, rows_include_tax);
    out += "    ";
    append_bilingual_label(out, header.label, header.second);
    out += ",\n";
  }
  out += "  ),\n";
}

// A description cell's text. The cell's width is the engine's to know: a
// run that may be wider is measured against it where the cell is laid out.
// A run of fewer than twelve characters is narrower than any description
// column a table leaves room for.
void append_description_cell(std::string& out, const std::string& cell, Dir context) {
  std::string text;
  bool ruled = false;
  {
    const RunRoomScope room("size.width", 12);
    append_row_aligned_free_text(text, cell, context);
    ruled = room.wrote_rule();
  }
  if (ruled) out += "#layout(size => [\n";
  out += text;
  if (ruled) out += "])";
}

// One cell per line and column; the last `kept` lines, when lines stand
// before them, open the footer that the close ends.
void append_line_rows(std::string& out, const DocumentView& view, const TableColumns& columns,
                      std::size_t kept, Dir context) {
  const CellFormat format{currency_digits_or_default(view.values.currency),
                          number_style_from_sample(view.number_style_sample), view.rows_include_tax};
  const std::size_t lines = view.lines.size();
  std::string cell;
  for (std::size_t i = 0; i < lines; ++i) {
    const ViewLine& line = view.lines[i];
    if (kept > 0 && kept < lines && i == lines - kept) out += "  table.footer(repeat: false,\n";
    for (std::string_view column : columns.names) {
      cell.clear();
      append_cell_text(cell, column, line, format);
      // A row taller than what is left of the page continues on the next
      // one, under the repeated header: a long description is never cut,
      // and a tall first row never leaves the first page without a line.
      out += "  table.cell[";
      if (column == "description") {
        append_description_cell(out, cell, context);
      } else {
        append_row_aligned_literal(out, signed_number_text(cell, context));
      }
      out += "],\n";
    }
  }
}

}  // namespace

bool append_line_table_markup(std::string& out, const Block& table, Dir page_dir,
                              const DocumentView& view, PriceColumns prices,
                              const TableClose* close) {
  const Props& props = table.props;
  const bool rtl = page_dir == Dir::rtl;
  TableColumns columns = table_columns(props, view, prices, rtl);
  std::size_t kept = 0;
  if (close != nullptr && !columns.names.empty()) kept = std::min(close->rows, view.lines.size());
  // The last lines and the close form the table's footer, which the engine
  // never breaks and carries to the next page whole, under the repeated
  // header; a footer alone would leave the header behind, so a table whose
  // every line is kept never breaks at all. Either keeps them together
  // without a cell of its own, which a reader of the tags would meet empty.
  const bool whole = kept > 0 && kept == view.lines.size();
  std::string head;
  append_table_head(head, props, columns, rtl, view.rows_include_tax);
  if (whole) {
    const std::size_t at = head.find("#table(");
    head.insert(at, kUnbreakableTable);
  }
  out += head;
  // Descriptions are free text; the cell is set in the table block's own
  // direction.
  append_line_rows(out, view, columns, kept, rtl ? Dir::rtl : block_context_direction(props));
  if (kept > 0) {
    // As far under the last line as a block after the table would stand.
    out += "  table.cell(colspan: ";
    out += std::to_string(columns.names.size());
    out += ", inset: (top: 1.2em, rest: 0pt), stroke: none)[\n";
    out += close->markup;
    out += whole ? "],\n" : "],\n  ),\n";
  }
  out += whole ? ")\n]\n" : ")\n";
  return kept > 0;
}

std::string line_table_markup(const Block& table, Dir page_dir, const DocumentView& view,
                              PriceColumns prices) {
  std::string out;
  append_line_table_markup(out, table, page_dir, view, prices);
  return out;
}

}  // namespace quorvane
