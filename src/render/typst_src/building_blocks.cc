#include "render/typst_src/building_blocks.h"

#include <algorithm>
#include <charconv>
#include <variant>

#include "locale/language_registry.h"
#include "model/doctype.h"
#include "money/currency.h"
#include "money/decimal.h"
#include "model/layout_labels.h"
#include "render/labels.h"
#include "render/typst_src/script.h"
#include "tokens/block_fields.h"

namespace quorvane {

namespace {

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

// ---- Text rules, pieces, images ---------------------------------------------

void append_block_text_rules(std::string& out, const Props& props) {
  std::string args;
  const auto add = [&](std::string_view arg) {
    if (!args.empty()) args += ", ";
    args += arg;
  };
  // A block that sets no direction of its own reads in the page's: on a
  // right-to-left page it is set right to left and, unless it says where
  // it stands, against the right edge.
  const bool page_rtl = props.dir != TextDir::ltr && props.dir != TextDir::rtl &&
                        markup_page_direction() == Dir::rtl;
  if (props.dir == TextDir::ltr) add("dir: ltr");
  if (props.dir == TextDir::rtl) {
    add("dir: rtl");
    add(kArabicScriptFonts);
  }
  if (page_rtl) add("dir: rtl");
  if (props.size_pt) {
    std::string size = "size: ";
    append_length(size, *props.size_pt);
    size += "pt";
    add(size);
  }
  if (props.bold == true) add("weight: \"bold\"");
  if (!args.empty()) {
    out += "#set text(";
    out += args;
    out += ")\n";
  }

  std::string_view word;
  if (props.align) {
    word = enum_name(*props.align);
  } else if (props.dir == TextDir::rtl || page_rtl) {
    word = "right";
  }
  if (!word.empty()) {
    out += "#set align(";
    out += word;
    out += ")\n";
  }
}

std::string block_text_rules(const Props& props) {
  std::string out;
  append_block_text_rules(out, props);
  return out;
}

std::string image_markup(std::string_view path, std::string_view image_kind,
                         const std::optional<std::string>& issuer_override) {
  std::string out = "#image(\"";
  append_escaped_typst_string(out, path);
  out += "\", width: 100%, height: 100%, fit: \"contain\"";
  out += image_alt_argument(image_kind, issuer_override);
  out += ")\n";
  return out;
}

void append_band_pieces(std::string& out, std::span<const BandPiece> pieces,
                        const MarkImages& marks, Dir context) {
  for (const BandPiece& piece : pieces) {
    if (const auto* literal = std::get_if<band::Literal>(&piece)) {
      if (has_rtl_letter(literal->text)) {
        push_typst_text_literal(out, literal->text);
      } else {
        append_ltr_text_literal(out, literal->text);
      }
    } else if (const auto* value = std::get_if<band::Value>(&piece)) {
      append_free_text(out, value->text, context);
    } else if (std::holds_alternative<band::LineBreak>(piece)) {
      out += "#linebreak();";
    } else if (std::holds_alternative<band::Page>(piece)) {
      out += "#context counter(page).display();";
    } else if (std::holds_alternative<band::PageCount>(piece)) {
      out += "#context counter(page).final().first();";
    } else if (std::holds_alternative<band::Logo>(piece)) {
      if (marks.logo) {
        std::string image = image_markup(*marks.logo, "logo", std::nullopt);
        while (!image.empty() && (image.back() == '\n' || image.back() == ' ')) image.pop_back();
        out += "#box(width: 1em, height: 1em)[";
        out += image;
        out += "];";
      } else if (!marks.no_placeholders) {
        out += "#box(width: 1em, height: 1em, fill: rgb(\"eeeeee\"));";
      }
    }
  }
}

std::string band_pieces_markup(std::span<const BandPiece> pieces, const MarkImages& marks,
                               Dir context) {
  std::string out;
  append_band_pieces(out, pieces, marks, context);
  return out;
}

std::optional<Dir> band_pieces_direction(std::span<const BandPiece> pieces) {
  for (const BandPiece& piece : pieces) {
    std::string_view text;
    if (const auto* literal = std::get_if<band::Literal>(&piece)) text = literal->text;
    if (const auto* value = std::get_if<band::Value>(&piece)) text = value->text;
    if (const std::optional<Dir> dir = first_strong_direction(text)) return dir;
  }
  return std::nullopt;
}

// ---- Labels, rates, marks ---------------------------------------------------

std::string lookup_markup_label(BlockKind kind, std::string_view key, const TextMap& labels) {
  if (auto it = labels.find(std::string(key)); it != labels.end()) return it->second;
  return document_label(kind, key, markup_label_language()).value_or(std::string());
}

std::string format_rate_percent(std::int64_t rate) {
  const std::int64_t whole = rate / 1000;
  const std::int64_t rest = rate % 1000;
  const std::int64_t frac = rest < 0 ? -rest : rest;
  std::string out;
  // A rate between -1 % and 0 has a whole part of 0, which carries no sign.
  if (rate < 0 && whole == 0) out += '-';
  append_int(out, whole);
  if (frac != 0) {
    char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    std::size_t len = 3;
    while (digits[len - 1] == '0') --len;
    out += '.';
    out.append(digits, len);
  }
  out += '%';
  return out;
}

std::string format_rate_percent(std::int64_t rate, NumberStyle style, std::string_view lang) {
  std::string out = format_rate_percent(rate);
  if (style != NumberStyle::comma_thousands_period_decimal) {
    if (const std::size_t dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
  }
  if (spaces_colon_and_percent(lang)) out.insert(out.size() - 1, "\u00a0");
  return out;
}

std::string_view label_separator(std::string_view lang) {
  return spaces_colon_and_percent(lang) ? "\u00a0: " : ": ";
}

bool is_numeric_ltr_line(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         !has_rtl_letter(line);
}

void append_free_text_lines(std::string& out, std::string_view text, Dir context) {
  const Dir run = first_strong_direction(text).value_or(context);
  std::vector<std::string_view> lines;
  bool isolates = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    isolates = isolates || (run == Dir::rtl && is_numeric_ltr_line(lines.back()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!isolates) {
    append_free_text(out, text, context);
    return;
  }
  if (run != context) out += "#text(dir: rtl, overhang: false)[";
  // Lines between the numeric ones go out as one literal with their line
  // feeds, each numeric line as its own left-to-right run.
  std::string pending;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) pending += '\n';
    if (!is_numeric_ltr_line(lines[i])) {
      pending += lines[i];
      continue;
    }
    if (!pending.empty()) append_rtl_text_literal(out, pending);
    pending.clear();
    out += "#text(dir: ltr, overhang: false)[";
    append_ltr_text_literal(out, lines[i]);
    out += ']';
  }
  if (!pending.empty()) append_rtl_text_literal(out, pending);
  if (run != context) out += ']';
}

namespace {

void append_row_aligned(std::string& out, std::string_view text, std::optional<Dir> context) {
  const bool arabic = has_arabic_letter(text);
  if (arabic) out += "#text(top-edge: 1.069em)[";
  if (context) {
    append_free_text(out, text, *context);
  } else {
    append_script_marked_literal(out, text);
  }
  if (arabic) out += ']';
}

}  // namespace

void append_row_aligned_literal(std::string& out, std::string_view text) {
  append_row_aligned(out, text, std::nullopt);
}

void append_row_aligned_free_text(std::string& out, std::string_view text, Dir context) {
  append_row_aligned(out, text, context);
}

// ---- Field values and labels ------------------------------------------------

std::optional<std::string_view> field_value(const TokenContext& context, BlockKind kind,
                                            std::string_view field) {
  return block_field_value(enum_name(kind), field, context);
}

std::optional<std::string> field_value(const DocumentView& view, BlockKind kind,
                                       std::string_view field) {
  // Some values live in the context itself, so it outlives the copy.
  const TokenContext context = view_token_context(view);
  const std::optional<std::string_view> value = field_value(context, kind, field);
  if (!value) return std::nullopt;
  return std::string(*value);
}

// The issuer's own word for its tax number or second number ("N° TVA
// intracom.", "NIF") stands in place of the built-in label, also where a
// preset wrote the built-in label, in its language, into the block; a label
// of the block's own wording still wins.
std::string field_label(const DocumentView& view, BlockKind kind, std::string_view field,
                        const TextMap& labels) {
  const auto it = labels.find(std::string(field));
  if (kind == BlockKind::issuer) {
    const std::optional<std::string>* own = nullptr;
    if (field == "tax_id") own = &view.issuer.tax_id_label;
    if (field == "second_id") own = &view.issuer.second_id_label;
    if (own != nullptr && own->has_value() && !is_blank(**own)) {
      const BlockLabelDef* english = find_block_label(enum_name(kind), field);
      if (it == labels.end() || (english != nullptr && english->english == it->second) ||
          document_label(kind, field, markup_label_language()) == it->second) {
        return **own;
      }
    }
  }
  if (it != labels.end()) return it->second;
  return lookup_markup_label(kind, field, labels);
}

std::optional<std::string> second_text(const LanguagePair* pair, std::string_view key) {
  if (pair == nullptr) return std::nullopt;
  auto it = pair->second_texts.find(std::string(key));
  if (it == pair->second_texts.end() || is_blank(it->second)) return std::nullopt;
  return it->second;
}

DocumentView second_language_view(const DocumentView& view, const LanguagePair& pair) {
  DocumentView out = view;
  if (auto title = second_text(&pair, "title")) {
    out.title = std::move(*title);
  } else {
    for (BuiltinType kind : enum_values<BuiltinType>()) {
      if (view.title == builtin_kind_label(kind, "en") ||
          view.title == builtin_kind_label(kind, pair.label_language)) {
        out.title = builtin_kind_label(kind, pair.second_language);
        break;
      }
    }
  }
  if (auto notes = second_text(&pair, "notes")) out.values.notes = std::move(*notes);
  if (auto note = second_text(&pair, "payment_note")) out.issuer.payment_note = std::move(*note);
  return out;
}

// ---- Assembled pieces -------------------------------------------------------

std::string paragraph_block(std::string_view text, bool muted, Dir context) {
  std::string out = "#block(width: 100%, spacing: 0pt)[\n";
  const std::optional<Dir> own = first_strong_direction(text);
  if (own == Dir::rtl) {
    out += "#set text(dir: rtl, ";
    out += kArabicScriptFonts;
    out += ")\n";
  } else if (own == Dir::ltr && context == Dir::rtl) {
    out += "#set text(dir: ltr)\n";
  }
  if (muted) out += "#set text(size: 0.9em, fill: luma(90))\n";
  push_typst_text_literal(out, text);
  out += "\n]\n";
  return out;
}

std::vector<std::string> totals_rows(std::span<const std::string> rows,
                                     std::int64_t discount_total) {
  const auto holds = [&](std::string_view name) {
    return std::find(rows.begin(), rows.end(), name) != rows.end();
  };
  std::vector<std::string> out;
  out.reserve(rows.size() + 2);
  if (discount_total != 0 && holds("discount")) {
    const bool has_net = holds("net");
    bool replaced = false;
    for (const std::string& row : rows) {
      if (row == "net" || row == "discount") {
        if (replaced) continue;
        replaced = true;
        out.emplace_back("subtotal");
        out.emplace_back("discount");
        if (has_net) out.emplace_back("net");
        continue;
      }
      out.push_back(row);
    }
    return out;
  }
  for (const std::string& row : rows) {
    if (row != "discount") out.push_back(row);
  }
  return out;
}

std::optional<std::string> totals_row_value(const DocumentView& view, std::string_view row) {
  const std::uint8_t digits = currency_digits_or_default(view.values.currency);
  const NumberStyle style = number_style_from_sample(view.number_style_sample);
  const Totals& t = view.totals;
  const auto amount = [&](std::int64_t minor) { return format_money_amount(minor, digits, style); };
  if (row == "net") return amount(t.net);
  if (row == "tax") return amount(t.tax);
  // The negated discount and the subtotal are the only amounts formed here;
  // at the very ends of the 64-bit range they saturate instead of wrapping.
  if (row == "discount") {
    return t.discount == kInt64Min ? amount(kInt64Max) : amount(-t.discount);
  }
  if (row == "subtotal") {
    auto sum = checked_add(t.net, t.discount);
    return amount(sum ? *sum : (t.net > 0 ? kInt64Max : kInt64Min));
  }
  if (row == "gross") {
    const std::string_view code = trim_unicode_space(view.values.currency);
    std::string out;
    if (!code.empty()) {
      out += code;
      out += ' ';
    }
    append_money_amount(out, t.gross, digits, style);
    return out;
  }
  return std::nullopt;
}

std::string language_grid(std::string_view first, std::string_view second, const LanguagePair& pair,
                          std::optional<Align> align, GridForm form) {
  std::string a = language_text_args(pair.label_language, align);
  a += first;
  std::string b = language_text_args(pair.second_language, align);
  b += second;
  if (second_language_first(pair)) std::swap(a, b);

  std::string out =
      "#block[\n#set text(dir: ltr)\n#grid(\n  columns: (1fr, 1fr),\n"
      "  column-gutter: 10pt,\n";
  if (form == GridForm::BottomAligned) out += "  align: bottom,\n";
  out += "  [\n";
  out += a;
  out += "],\n  [\n";
  out += b;
  out += "],\n)\n]\n";
  return out;
}

void append_direction_rules(std::string& out, Dir dir, bool align) {
  // A left-to-right line left where a right-to-left block puts it ends at
  // the block's right edge, past which its closing punctuation would hang.
  if (dir == Dir::ltr && !align) {
    out += "#set text(dir: ltr, overhang: false)\n";
    return;
  }
  out += dir == Dir::rtl ? "#set text(dir: rtl)\n" : "#set text(dir: ltr)\n";
  if (align) out += dir == Dir::rtl ? "#set align(right)\n" : "#set align(left)\n";
}

void open_directed_paragraph(std::string& out, Dir dir, Dir context, bool centred) {
  out += "#block(width: 100%, spacing: 0.15em)[\n";
  if (dir != context) append_direction_rules(out, dir, !centred);
}

std::string heading_with_lines(std::string_view heading, const std::optional<std::string>& text,
                               Dir context, std::optional<Align> align) {
  struct Row {
    Dir dir;
    std::string_view text;
  };
  const bool has_heading = !heading.empty();
  const Dir heading_dir = first_strong_direction(heading).value_or(context);
  std::vector<Row> rows;
  if (text && !text->empty()) {
    // A line with no letter (a number, a date) reads in the text's direction.
    const Dir text_dir = first_strong_direction(*text).value_or(context);
    std::string_view rest = *text;
    while (true) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      rows.push_back({.dir = first_strong_direction(piece).value_or(text_dir), .text = piece});
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  std::string out;
  // The caption is a heading of its own, not a line of the paragraphs under
  // it, so that a reader finds it outside them.
  const auto caption = [&] {
    if (has_heading) append_caption(out, heading, CaptionGap::line);
  };
  const bool mixed = (has_heading && heading_dir != context) ||
                     std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.dir != context; });
  if (!mixed) {
    caption();
    // Each run of lines between empty lines is a paragraph; its lines stand
    // one leading apart, as do the paragraphs, and each empty line between
    // them keeps a line's height, as one text set line by line would.
    bool paragraphs = false;
    std::size_t k = 0;
    while (k < rows.size()) {
      std::size_t blank = 0;
      while (k < rows.size() && rows[k].text.empty()) {
        ++blank;
        ++k;
      }
      if (blank > 0) {
        out += "#v(";
        append_length(out, static_cast<double>(blank) * kLinePitchEm);
        out += "em)\n";
      }
      if (k == rows.size()) break;
      paragraphs = true;
      out += "#par[";
      for (bool first = true; k < rows.size() && !rows[k].text.empty(); ++k, first = false) {
        if (!first) out += "#linebreak()";
        append_free_text_lines(out, rows[k].text, context);
      }
      out += "]\n";
    }
    if (paragraphs) out.insert(0, "#set par(spacing: " + std::string(kLeadingText) + ")\n");
    return out;
  }
  // Lines of both directions: each line a paragraph of its own direction, a
  // right-to-left one against the right edge (unless the block is centred),
  // as far apart as the lines of one paragraph; an empty line keeps a line's
  // height. On a right-to-left page, a text with no right-to-left letter
  // keeps the alignment of the page: only its direction is its own.
  const bool keep_alignment =
      align == Align::center || (context == Dir::rtl && markup_page_direction() == Dir::rtl &&
                                 !(text && has_rtl_letter(*text)));
  if (has_heading) {
    open_directed_paragraph(out, heading_dir, context, align == Align::center);
    append_caption(out, heading, CaptionGap::none);
    out += "]\n";
  }
  for (const Row& row : rows) {
    if (row.text.empty()) {
      out += "#block(width: 100%, height: 1.362em, spacing: 0.15em)[]\n";
      continue;
    }
    open_directed_paragraph(out, row.dir, context, keep_alignment);
    out += "#par[";
    append_free_text_lines(out, row.text, row.dir);
    out += "]\n]\n";
  }
  return out;
}

std::string two_language_note(BlockKind kind, const Block& block,
                              const std::optional<std::string>& text) {
  const TextMap& labels = block.props.labels;
  const std::string heading = lookup_markup_label(kind, "heading", labels);
  const LanguagePair* pair = markup_language_pair();
  const std::optional<std::string> second =
      second_text(pair, kind == BlockKind::payment_note ? "payment_note" : "notes");

  if ((!text || is_blank(*text)) && !second) return {};
  // Alone the note is set in the block's direction; in the language grid each
  // column has its language's.
  const std::optional<std::string> second_heading =
      pair ? second_language_label(kind, "heading", heading, labels) : std::nullopt;
  if (pair == nullptr || (!second_heading && !second)) {
    return heading_with_lines(heading, text, block_context_direction(block.props),
                              block.props.align);
  }
  const std::string first_part =
      heading_with_lines(heading, text, language_direction(pair->label_language));
  const std::string second_part =
      heading_with_lines(second_heading ? *second_heading : heading, second,
                         language_direction(pair->second_language));
  return language_grid(first_part, second_part, *pair, block.props.align, GridForm::Plain);
}

std::string title_in_language(std::string_view text, std::string_view code) {
  if (!is_arabic_script_language(code)) return text_in_language_markup(text, code);
  std::string out = "text(";
  append_language_arguments(out, code);
  out += ", top-edge: 1.069em)[";
  push_typst_text_literal(out, text);
  out += ']';
  return out;
}

std::string heading_line(std::string_view heading, bool ascender, bool has_companion,
                         std::string_view code) {
  std::string out;
  if (is_arabic_script_language(code)) {
    out += "#set text(top-edge: \"";
    out += ascender ? "ascender" : "bounds";
    out += "\", bottom-edge: \"";
    out += has_companion ? "baseline" : "bounds";
    out += "\")\n";
  } else if (has_companion) {
    out += "#set text(bottom-edge: \"baseline\")\n";
  }
  append_caption(out, heading);
  return out;
}

void append_caption(std::string& out, std::string_view caption, CaptionGap gap) {
  // A heading would otherwise be set larger than the text around it: its
  // size and weight are read where it stands and given back to its body.
  // Set apart as a block, it keeps the distance to what follows that a line
  // or a paragraph of its text would have.
  out += "#context { ";
  switch (gap) {
    case CaptionGap::none:
      out += "show heading: it => it.body; ";
      break;
    case CaptionGap::line:
      out += "let gap = par.leading.to-absolute(); show heading: it => block(above: 0pt, below: gap, it.body); ";
      break;
    case CaptionGap::paragraph:
      out += "let gap = par.spacing.to-absolute(); show heading: it => block(above: 0pt, below: gap, it.body); ";
      break;
  }
  out +=
      "heading(level: 2, outlined: false, bookmarked: false, text(size: text.size, weight: "
      "text.weight)[#strong[";
  push_typst_text_literal(out, caption);
  out += "]]) }\n";
}

}  // namespace quorvane
