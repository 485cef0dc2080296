#pragma once
// The pieces every report's markup is made of. A report is one UTF-8 text,
// appended to piece by piece; every piece ends with a line feed. User text
// enters the markup only inside a Typst string literal, after
// escape_report_string, so no text a user typed can become markup.
//
// Report texts are fixed English: no piece here reads a label table. Pure;
// any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout_enums.h"
#include "money/decimal.h"

namespace quorvane {

// `text` for a Typst string literal (without the quotes): a backslash
// becomes two, a double quote gets a backslash before it; everything else,
// line breaks, "#" and "[" included, passes unchanged.
std::string escape_report_string(std::string_view text);

// `#"{text}"`, the text as a string literal; a text whose first strong
// character is right to left (an Arabic party name) as a right-to-left run,
// `#text(dir: rtl)[#"{text}"]`, so that it reads in its own direction inside
// the report's English lines.
void append_report_text(std::string& out, std::string_view text);

// One Typst table: `columns` columns aligned by `align` (a Typst array,
// written as it is), the bold header cells, then every row's cells left to
// right, each as append_report_text; ends with LF. The callers give each row
// exactly `columns` cells.
std::string report_table_markup(std::size_t columns, std::string_view align,
                                std::span<const std::string_view> headers,
                                std::span<const std::vector<std::string>> rows);

// `#set document(title: "{title}")` and the English text language.
void append_document_head(std::string& out, std::string_view title);
// The page, font and paragraph set-up of the statement and the range
// summary, on the profile's paper as the register is, so that a Letter
// profile's reports print on Letter.
void append_report_page_setup(std::string& out, Paper paper);
// The engine's name of the paper: "us-letter" for Letter, else "a4".
std::string_view report_paper_name(Paper paper);
// A bold line of `size` points.
void append_heading(std::string& out, int size, std::string_view text);
// The report's title, set as append_heading sets it, and tagged as the one
// first-level heading of the report for a reader that follows the tags.
void append_title(std::string& out, int size, std::string_view text);
void append_text_line(std::string& out, std::string_view text);
// `#v({points}pt)`.
void append_space(std::string& out, int points);
void append_right_bold_line(std::string& out, std::string_view text);

// The texts that are present and not blank, each trimmed of Unicode white
// space, in their order.
std::vector<std::string> collect_nonempty_trimmed_texts(std::span<const std::optional<std::string>> texts);

// An amount of currency `code` as the profile writes it: the currency's
// digits (looked up without regard to ASCII case; 2 for a code the table
// lacks) in `style`.
std::string format_report_amount(std::int64_t minor, std::string_view code, NumberStyle style);

}  // namespace quorvane
