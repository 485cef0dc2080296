/*
 * Builds report markup by appending Typst source to one string the caller owns. Cells, headings,
 * the title and plain lines pass through append_report_text, which picks the reading direction;
 * table headers, the document title and the right-hand bold line call escape_report_string
 * directly and get no direction run. Typst set rules act only on what follows them, so the
 * document head and page set-up must be appended before the content.
 */
#include "render/reports/report_markup.h"

#include "money/currency.h"
#include "render/typst_src/script.h"
#include "util/utf8.h"

namespace quorvane {

std::string escape_report_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  // Going byte by byte cannot split a UTF-8 character: its multi-byte sequences use only bytes
  // from 0x80 up, which match neither the backslash nor the quote.
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

void append_report_text(std::string& out, std::string_view text) {
  // Text with no strong character, such as "120.00", yields no direction, compares unequal to rtl
  // and stays a plain literal.
  const bool rtl = first_strong_direction(text) == Dir::rtl;
  if (rtl) out += "#text(dir: rtl)[";
  out += "#\"";
  out += escape_report_string(text);
  out += '"';
  if (rtl) out += ']';
}

std::string report_table_markup(std::size_t columns, std::string_view align,
                                std::span<const std::string_view> headers,
                                std::span<const std::vector<std::string>> rows) {
  std::string out = "#table(\n  columns: " + std::to_string(columns) + ",\n  align: ";
  out += align;
  out += ",\n";
  for (const std::string_view h : headers) {
    out += "  [#strong[#\"";
    out += escape_report_string(h);
    out += "\"]],\n";
  }
  for (const std::vector<std::string>& row : rows) {
    // Cells form one flat list that Typst wraps by column count: with 4 columns, a row of 3 would
    // pull the next row's first cell into its last column.
    for (const std::string& cell : row) {
      out += "  [";
      append_report_text(out, cell);
      out += "],\n";
    }
  }
  out += "  )\n";
  return out;
}

void append_document_head(std::string& out, std::string_view title) {
  out += "#set document(title: \"";
  out += escape_report_string(title);
  out += "\")\n#set text(lang: \"en\")\n";
}

std::string_view report_paper_name(Paper paper) { return paper == Paper::Letter ? "us-letter" : "a4"; }

void append_report_page_setup(std::string& out, Paper paper) {
  out += "#set page(paper: \"";
  out += report_paper_name(paper);
  out += "\", margin: 40pt)\n";
  out +=
      "#set text(top-edge: \"ascender\", bottom-edge: \"descender\", font: (\"Noto Sans\", \"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), "
      "size: 10pt)\n"
      "#set par(leading: 0.15em)\n";
}

void append_heading(std::string& out, int size, std::string_view text) {
  out += "#text(size: " + std::to_string(size) + "pt, weight: \"bold\")[";
  append_report_text(out, text);
  out += "]\n";
}

void append_title(std::string& out, int size, std::string_view text) {
  // The heading keeps the look of a bold line: its body in a block spaced as
  // a paragraph is by default.
  out +=
      "#[#show heading: it => block(above: 1.2em, below: 1.2em, it.body)\n"
      "#heading(level: 1, outlined: false, bookmarked: false)[";
  append_heading(out, size, text);
  // The first bracket ends the heading, the second the scope of the show rule, so later headings
  // keep their own look.
  out += "]]\n";
}

void append_text_line(std::string& out, std::string_view text) {
  append_report_text(out, text);
  // Typst reads a single line feed as a space, so a caller wanting a visible break adds
  // #linebreak().
  out += '\n';
}

void append_space(std::string& out, int points) { out += "#v(" + std::to_string(points) + "pt)\n"; }

void append_right_bold_line(std::string& out, std::string_view text) {
  out += "#align(right)[#text(weight: \"bold\")[#\"";
  out += escape_report_string(text);
  out += "\"]]\n";
}

std::vector<std::string> collect_nonempty_trimmed_texts(std::span<const std::optional<std::string>> texts) {
  std::vector<std::string> out;
  for (const std::optional<std::string>& t : texts) {
    if (!t) continue;
    const std::string_view trimmed = trim_unicode_space(*t);
    // The view points into the input's string; emplace_back copies it, so the result outlives the
    // input.
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

std::string format_report_amount(std::int64_t minor, std::string_view code, NumberStyle style) {
  return format_money_amount(minor, currency_digits_or_default(code), style);
}

}  // namespace quorvane
