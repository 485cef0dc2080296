#include "render/typst_src/block_content.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "money/currency.h"
#include "model/labels.h"
#include "money/decimal.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/script.h"
#include "render/typst_src/text.h"
#include "tokens/tokens.h"

namespace quorvane {

namespace {

constexpr std::string_view kTitleBoundsPrefix =
    "#set text(top-edge: \"bounds\", bottom-edge: \"bounds\")\n";
constexpr std::string_view kBaselinePrefix = "#set text(bottom-edge: \"baseline\")\n";
constexpr std::string_view kArabicLabelEdge = ", top-edge: \"bounds\", bottom-edge: \"baseline\"";

std::string placeholder_rect(std::string_view colour) {
  std::string out = "#rect(width: 100%, height: 100%, fill: rgb(\"";
  out += colour;
  out += "\"))\n";
  return out;
}

bool pieces_hold_arabic(const std::vector<BandPiece>& pieces) {
  for (const BandPiece& piece : pieces) {
    if (const auto* l = std::get_if<band::Literal>(&piece); l && has_arabic_letter(l->text)) {
      return true;
    }
    if (const auto* v = std::get_if<band::Value>(&piece); v && has_arabic_letter(v->text)) {
      return true;
    }
  }
  return false;
}

std::string shrink_to_fit(std::string_view content) {
  std::string out = "#layout(size => {\n  let body = [\n";
  out += content;
  out +=
      "]\n  let w = measure(body).width\n  if w > size.width and w > 0pt {\n"
      "    let f = calc.max(size.width / w, 0.5)\n"
      "    scale(f * 100%, reflow: true, body)\n  } else { body }\n})\n";
  return out;
}

std::string edge_prefix(std::string_view edge) {
  std::string out = "#set text(top-edge: \"";
  out += edge;
  out += "\", bottom-edge: \"baseline\")\n";
  return out;
}


// ---- Images -----------------------------------------------------------------

std::string image_block(const std::optional<std::string>& path, std::string_view kind,
                        std::string_view colour, const MarkImages& marks) {
  if (path) return image_markup(*path, kind, std::nullopt);
  if (marks.no_placeholders) return {};
  return placeholder_rect(colour);
}

// The signature at its own proportions, as large as the box allows, so that
// it stands where the alignment puts it; an image filling the box's width
// would centre itself ("contain") whatever the caption under it does.
std::string signature_image(std::string_view path, const std::optional<std::string>& name) {
  std::string out = "#layout(size => {\n  let natural = measure(image(\"";
  append_escaped_typst_string(out, path);
  out +=
      "\"))\n  let f = calc.min(size.width / natural.width, size.height / natural.height)\n"
      "  image(\"";
  append_escaped_typst_string(out, path);
  out += "\", width: natural.width * f";
  out += image_alt_argument("signature", name);
  out += ")\n})\n";
  return out;
}

// Where the image and its caption stand: the block's alignment, else the
// start of its own text direction. A page that runs right to left does not
// move a signature within its box: it stands where the layout drew it.
std::string_view signature_alignment(const Props& props) {
  if (props.align) return enum_name(*props.align);
  return props.dir == TextDir::rtl ? "right" : "left";
}

std::string signature_block(const DocumentView& view, const Block& block, const MarkImages& marks) {
  const std::optional<SignerSnap>& signer = view.issuer.signer;
  std::optional<std::string> name;
  if (signer) {
    const std::string_view trimmed = trim_unicode_space(signer->name);
    if (!trimmed.empty()) name = std::string(trimmed);
  }
  std::string image;
  if (marks.signature) {
    image = signature_image(*marks.signature, name);
  } else if (!marks.no_placeholders) {
    image = placeholder_rect("999999");
  }
  const std::string_view align = signature_alignment(block.props);
  if (!name) {
    if (!marks.signature) return image;
    std::string out = "#set align(";
    out += align;
    out += ")\n";
    return out + image;
  }

  const Dir context = block_context_direction(block.props);
  std::string caption = paragraph_block(*name, false, context);
  if (signer->title) {
    const std::string_view title = trim_unicode_space(*signer->title);
    if (!title.empty()) caption += paragraph_block(title, true, context);
  }
  // One alignment for the image and the lines under it, whatever the
  // direction of the name.
  std::string out = "#set align(";
  out += align;
  out += ")\n#grid(\n  columns: (100%,),\n  rows: (1fr, auto),\n  row-gutter: 2pt,\n  align: ";
  out += align;
  out += ",\n  [\n";
  out += image;
  out += "],\n  [\n";
  out += caption;
  out += "],\n)\n";
  return out;
}

// ---- Title, custom, page number ---------------------------------------------

// The text of a title or custom block is the user's own, its values
// included: set alone, it reads in the direction of its first strong
// character, against the right edge when that is right to left (unless the
// block says where it stands). On a right-to-left page, text with no
// right-to-left letter (a reference such as "NK/2026/017" on an Arabic page)
// reads left to right where the page puts it, at the block's right edge.
std::string own_direction_rules(std::span<const BandPiece> pieces, const Block& block,
                                Dir& context) {
  const Dir own = band_pieces_direction(pieces).value_or(context);
  if (own == context) return {};
  const bool page_aligned = context == Dir::rtl && markup_page_direction() == Dir::rtl;
  const bool aligned = !block.props.align && !page_aligned;
  context = own;
  std::string out;
  append_direction_rules(out, own, aligned);
  return out;
}

std::string text_block(const DocumentView& view, const TokenContext& tokens, const Block& block,
                       const MarkImages& marks) {
  const std::string_view text = block.props.text ? std::string_view(*block.props.text) : "";
  std::vector<BandPiece> pieces_a = resolve_tokens(text, tokens);
  Dir context = block_context_direction(block.props);
  std::string a = own_direction_rules(pieces_a, block, context);
  if (block.kind == BlockKind::title && pieces_hold_arabic(pieces_a)) a += kTitleBoundsPrefix;
  append_band_pieces(a, pieces_a, marks, context);

  const LanguagePair* pair = markup_language_pair();
  if (pair == nullptr || block.kind == BlockKind::page_number) return a;

  // In the language grid each column reads in its language's direction.
  const Dir first_dir = language_direction(pair->label_language);
  const Dir second_dir = language_direction(pair->second_language);
  const DocumentView second_view = second_language_view(view, *pair);
  std::string b;
  std::optional<std::string> second;
  if (block.kind == BlockKind::title) {
    if (second_view.title == view.title || text.find("{{doc_title}}") == std::string_view::npos) {
      return a;
    }
    const std::vector<BandPiece> pieces_b = resolve_tokens(text, view_token_context(second_view));
    if (pieces_hold_arabic(pieces_b)) {
      b += edge_prefix(has_arabic_vowel_sign(second_view.title) ? "ascender" : "bounds");
    } else {
      b += kBaselinePrefix;
    }
    append_band_pieces(b, pieces_b, marks, second_dir);
    a.clear();
    if (pieces_hold_arabic(pieces_a)) a += kTitleBoundsPrefix;
    append_band_pieces(a, pieces_a, marks, first_dir);
    if (a.starts_with(kTitleBoundsPrefix)) {
      a.replace(0, kTitleBoundsPrefix.size(),
                edge_prefix(has_arabic_vowel_sign(view.title) ? "ascender" : "bounds"));
    } else {
      a.insert(0, kBaselinePrefix);
    }
    second = second_text(pair, "title");
  } else {
    second = second_text(pair, block.id);
    if (!second) return a;
    a = band_pieces_markup(pieces_a, marks, first_dir);
    append_band_pieces(b, resolve_tokens(*second, view_token_context(second_view)), marks,
                       second_dir);
  }

  const bool multi_line = text.find('\n') != std::string_view::npos ||
                          (second && second->find('\n') != std::string::npos);
  if (!multi_line) {
    a = shrink_to_fit(a);
    b = shrink_to_fit(b);
  }
  return language_grid(a, b, *pair, block.props.align,
                       block.kind == BlockKind::title ? GridForm::BottomAligned : GridForm::Plain);
}

// ---- Issuer, party, meta ----------------------------------------------------

struct FieldRow {
  std::string_view field;
  std::string label;
  std::string value;
};

std::vector<FieldRow> field_rows(const DocumentView& view, const TokenContext& tokens,
                                 const Block& block) {
  std::vector<FieldRow> rows;
  static const std::vector<std::string> kNoFields;
  const std::vector<std::string>& fields = block.props.fields ? *block.props.fields : kNoFields;
  for (const std::string& field : fields) {
    const std::optional<std::string_view> value = field_value(tokens, block.kind, field);
    if (!value || value->empty()) continue;
    rows.push_back(
        {field, field_label(view, block.kind, field, block.props.labels), std::string(*value)});
  }
  if (block.kind != BlockKind::meta) return rows;
  // What the document is for its reader stands in its meta block whatever
  // the stored field list says: an estimate how long it holds, a credit
  // note the document it corrects.
  if (view.purpose == Purpose::estimate && view.values.valid_until && !view.values.valid_until->empty() &&
      std::find(fields.begin(), fields.end(), "valid_until") == fields.end()) {
    rows.push_back({"valid_until", field_label(view, block.kind, "valid_until", block.props.labels),
                    *view.values.valid_until});
  }
  if (view.corrects) {
    rows.push_back({"corrects", std::string(),
                    credit_note_for_text(markup_label_language(), view.corrects->number,
                                         view.corrects->issue_date)});
  }
  return rows;
}

// A number the preview prints in place of the one the issue will allocate
// is set in the placeholder grey, as the sample's check code is a
// placeholder: the row stands where the issued row will. The number row is
// the same in both, the grey asked of a mark the preview alone writes after
// the page (kProvisionalNumberMark): the issue's page is then the preview's,
// and the engine reuses its work on it.
bool is_number_row(const FieldRow& row) { return row.field == "number"; }
constexpr std::string_view kNumberOpen =
    "#context { let v = [";
constexpr std::string_view kNumberClose =
    "]; if state(\"qv-provisional\", false).final() { text(fill: luma(140), v) } else { v } }";

// One row of an issuer or party block: its label and value read as one
// paragraph, whose base direction is that of its first strong character
// (the label's when it has one), or the block's when it has none.
struct DirectedRow {
  Dir dir;
  std::string markup;
};

DirectedRow directed_row(std::string_view label, std::string_view value, Dir context) {
  const std::optional<Dir> own = first_strong_direction(value);
  std::string line(label);
  DirectedRow row{.dir = first_strong_direction(line).value_or(own.value_or(context)), .markup = {}};
  if (label.empty()) {
    append_free_text_lines(row.markup, value, row.dir);
    return row;
  }
  std::string probe;
  append_free_text_lines(probe, value, row.dir);
  line += value;
  if (probe.starts_with("#\"") && probe.find("#text(") == std::string::npos) {
    // The label and the value read in one direction: one literal.
    push_typst_text_literal(row.markup, line);
    return row;
  }
  push_typst_text_literal(row.markup, label);
  row.markup += probe;
  return row;
}

std::string single_issuer_or_party(const DocumentView& view, const TokenContext& tokens,
                                   const Block& block) {
  const Dir context = block_context_direction(block.props);
  std::vector<DirectedRow> rows;
  const std::string heading = lookup_markup_label(block.kind, "heading", block.props.labels);
  if (!heading.empty()) {
    DirectedRow row{.dir = first_strong_direction(heading).value_or(context), .markup = {}};
    append_caption(row.markup, heading);
    rows.push_back(std::move(row));
  }
  const std::string_view separator = label_separator(markup_label_language());
  for (const FieldRow& field : field_rows(view, tokens, block)) {
    rows.push_back(directed_row(field.label.empty() ? std::string() : field.label + std::string(separator),
                                field.value, context));
  }
  const bool mixed =
      std::any_of(rows.begin(), rows.end(), [&](const DirectedRow& r) { return r.dir != context; });
  // A block whose labels read right to left starts at its right edge: every
  // row stands against it, a Latin name or address as much as an Arabic
  // label, each still read in its own direction. A block placed by its own
  // alignment keeps it.
  const bool starts_right =
      !block.props.align && language_direction(markup_label_language()) == Dir::rtl;
  std::string out;
  if (!mixed) {
    // (A block that reads right to left stands there by its text rules.)
    if (starts_right && context == Dir::ltr) out += "#set align(right)\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (k > 0) out += "#linebreak()\n";
      out += rows[k].markup;
    }
    return out;
  }
  // Rows of both directions: each its own paragraph, a right-to-left one
  // against the right edge of the block (unless the block is centred), set
  // as far apart as lines of one paragraph.
  const bool centred = block.props.align == Align::center;
  for (const DirectedRow& row : rows) {
    if (starts_right) {
      out += "#block(width: 100%, spacing: 0.15em)[\n";
      if (row.dir != context) append_direction_rules(out, row.dir, false);
      out += "#set align(right)\n";
    } else {
      open_directed_paragraph(out, row.dir, context, centred);
    }
    out += row.markup;
    // (An empty line here would end a paragraph, and a caption would stand
    // in one.)
    if (!out.ends_with('\n')) out += '\n';
    out += "]\n";
  }
  return out;
}

std::string single_meta(const DocumentView& view, const TokenContext& tokens, const Block& block) {
  const std::vector<FieldRow> rows = field_rows(view, tokens, block);
  if (rows.empty()) return {};
  bool arabic = false;
  for (const FieldRow& row : rows) arabic = arabic || has_arabic_letter(row.label);

  std::string cells;
  const auto append_value = [&](std::string_view value) {
    if (arabic) {
      append_free_text_lines(cells, value, Dir::rtl);
    } else {
      push_typst_text_literal(cells, value);
    }
  };
  for (const FieldRow& row : rows) {
    if (row.label.empty()) {
      cells += "  grid.cell(colspan: 2)[";
      append_value(row.value);
      cells += "],\n";
      continue;
    }
    cells += "  text(fill: luma(90)";
    if (has_arabic_letter(row.label)) cells += kArabicLabelEdge;
    cells += ")[";
    push_typst_text_literal(cells, row.label);
    cells += "],\n  [";
    const bool number = is_number_row(row);
    if (number) cells += kNumberOpen;
    append_value(row.value);
    if (number) cells += kNumberClose;
    cells += "],\n";
  }
  std::string out;
  if (arabic) {
    // Right to left the first column is the right-hand one: the labels stand
    // against the right edge of the box and each value just left of its
    // label, as the Latin grid stands against the right edge.
    out +=
        "#[\n#set text(bottom-edge: \"baseline\", dir: rtl)\n#grid(\n  columns: (auto, 1fr),\n"
        "  column-gutter: 10pt,\n  row-gutter: 0.45em,\n"
        "  align: (right + bottom, right + bottom),\n";
    out += cells;
    out += ")\n]\n";
  } else {
    out +=
        "#grid(\n  columns: (1fr, auto),\n  column-gutter: 10pt,\n  row-gutter: 0.45em,\n"
        "  align: (right, left),\n";
    out += cells;
    out += ")\n";
  }
  return out;
}

std::string meta_label_markup(std::string_view text, std::string_view code) {
  std::string out = "text(";
  append_language_arguments(out, code);
  if (has_arabic_letter(text)) out += kArabicLabelEdge;
  out += ")[";
  push_typst_text_literal(out, text);
  out += ']';
  return out;
}

// The rows of a bilingual field grid, three cells each (the label, the
// value, the label in the second language; a row without a label spans
// all three), and whether a label is in the Arabic script.
struct BilingualRows {
  std::string cells;
  bool arabic_labels = false;
};

BilingualRows bilingual_grid_rows(const DocumentView& view, const TokenContext& tokens,
                                  const Block& block, const LanguagePair& pair) {
  const bool is_meta = block.kind == BlockKind::meta;
  const bool second_first = second_language_first(pair);
  const std::optional<Align>& align = block.props.align;
  const TextMap& labels = block.props.labels;

  BilingualRows result;
  std::string& rows = result.cells;
  // Issuer and party values are free text; the grid sets its cells left to
  // right. Meta values are dates and numbers with their marks.
  const auto append_value = [&](std::string_view value) {
    if (is_meta) {
      push_typst_text_literal(rows, value);
    } else {
      append_free_text_lines(rows, value, Dir::ltr);
    }
  };
  for (const FieldRow& row : field_rows(view, tokens, block)) {
    const std::string& value = row.value;
    if (row.label.empty()) {
      rows += "  grid.cell(colspan: 3";
      if (!is_meta && align) {
        rows += ", align: ";
        rows += enum_name(*align);
      }
      rows += ")[";
      append_value(value);
      rows += "],\n";
      continue;
    }
    // An issuer's own tax-id or second-id label has no second-language form.
    const bool own_issuer_label = block.kind == BlockKind::issuer &&
                                  row.label != lookup_markup_label(block.kind, row.field, labels);
    const std::optional<std::string> second_label =
        own_issuer_label ? std::nullopt
                         : second_language_label(block.kind, row.field, row.label, labels);
    result.arabic_labels = result.arabic_labels || has_arabic_letter(row.label) ||
                           (second_label && has_arabic_letter(*second_label));

    const auto label_markup = [&](std::string_view text, std::string_view code) {
      return is_meta ? meta_label_markup(text, code) : title_in_language(text, code);
    };
    std::string l1 = label_markup(row.label, pair.label_language);
    std::string l2 = second_label ? label_markup(*second_label, pair.second_language) : "[]";
    if (second_first) std::swap(l1, l2);
    if (is_meta) {
      rows += "  text(fill: luma(90))[#";
      rows += l1;
      rows += "],\n  [";
      const bool number = is_number_row(row);
      if (number) rows += kNumberOpen;
      push_typst_text_literal(rows, value);
      if (number) rows += kNumberClose;
      rows += "],\n  text(fill: luma(90))[#";
      rows += l2;
      rows += "],\n";
    } else {
      rows += "  ";
      rows += l1;
      rows += ",\n  [";
      append_value(value);
      rows += "],\n  ";
      rows += l2;
      rows += ",\n";
    }
  }
  return result;
}

std::string bilingual_field_grid(const DocumentView& view, const TokenContext& tokens,
                                 const Block& block, const LanguagePair& pair) {
  const BilingualRows rows = bilingual_grid_rows(view, tokens, block, pair);
  if (rows.cells.empty()) return {};
  const bool is_meta = block.kind == BlockKind::meta;
  const std::optional<Align>& align = block.props.align;

  std::string_view columns = "(auto, auto, auto)";
  std::string_view aligns;
  std::string_view prefix;
  if (!is_meta) {
    aligns = language_direction(pair.label_language) == Dir::rtl ? "(left, right, right)"
                                                                 : "(left, left, right)";
  } else if (rows.arabic_labels) {
    prefix = "#set text(bottom-edge: \"baseline\")\n";
    if (language_direction(pair.second_language) == Dir::rtl) {
      columns = "(1fr, auto, auto)";
      aligns = "(right + bottom, center + bottom, right + bottom)";
    } else {
      columns = "(1fr, auto, 1fr)";
      aligns = "(right + bottom, center + bottom, left + bottom)";
    }
  } else {
    columns = "(1fr, auto, 1fr)";
    aligns = "(right, center, left)";
  }
  std::string grid = "#grid(\n  columns: ";
  grid += columns;
  grid += ",\n  column-gutter: 8pt,\n  row-gutter: 0.45em,\n  align: ";
  grid += aligns;
  grid += ",\n";
  grid += rows.cells;
  grid += ")";
  if (!is_meta && align) {
    grid = "#align(" + std::string(enum_name(*align)) + ")[\n" + grid + "\n]";
  }
  std::string out = "#block[\n#set text(dir: ltr)\n";
  out += prefix;
  out += grid;
  out += "\n]\n";
  return out;
}

std::string bilingual_issuer_or_party(const DocumentView& view, const TokenContext& tokens,
                                      const Block& block, const LanguagePair& pair) {
  std::string out = "#set block(spacing: 0.3em)\n";
  const std::string h1 = lookup_markup_label(block.kind, "heading", block.props.labels);
  if (!h1.empty()) {
    const std::optional<std::string> h2 =
        second_language_label(block.kind, "heading", h1, block.props.labels);
    const bool ascender = has_arabic_vowel_sign(h1) || (h2 && has_arabic_vowel_sign(*h2));
    const std::string line1 = heading_line(h1, ascender, h2.has_value(), pair.label_language);
    if (!h2) {
      out += line1;
    } else {
      const std::string line2 = heading_line(*h2, ascender, true, pair.second_language);
      out += language_grid(line1, line2, pair, block.props.align, GridForm::BottomAligned);
    }
  }
  out += bilingual_field_grid(view, tokens, block, pair);
  return out;
}

std::string field_block(const DocumentView& view, const TokenContext& tokens, const Block& block) {
  const LanguagePair* pair = markup_language_pair();
  if (pair == nullptr) {
    return block.kind == BlockKind::meta ? single_meta(view, tokens, block)
                                         : single_issuer_or_party(view, tokens, block);
  }
  if (block.kind == BlockKind::meta) return bilingual_field_grid(view, tokens, block, *pair);
  return bilingual_issuer_or_party(view, tokens, block, *pair);
}

// ---- Totals and tax breakdown -----------------------------------------------

std::string totals_block(const DocumentView& view, const Block& block) {
  const TextMap& labels = block.props.labels;
  const std::vector<std::string> wanted =
      block.props.rows ? *block.props.rows : std::vector<std::string>{};
  const LanguagePair* pair = markup_language_pair();
  const bool second_first = pair && second_language_first(*pair);

  std::string rows;
  // A payment is no supply: a document that is neither a sale, a credit,
  // an estimate nor an order (a receipt) shows its net and tax only when a
  // line carries tax; without, the amount received stands alone rather
  // than under a net that says the same.
  const bool untaxed =
      view.purpose == Purpose::other && view.totals.tax == 0 &&
      std::none_of(view.lines.begin(), view.lines.end(),
                   [](const ViewLine& l) { return l.tax != 0 || l.line.tax_rate != 0; });
  for (const std::string& row : totals_rows(wanted, view.totals.discount)) {
    if (untaxed && row != "gross") continue;
    const std::optional<std::string> value = totals_row_value(view, row);
    if (!value) continue;
    const std::string label = lookup_markup_label(BlockKind::totals, row, labels);
    const std::optional<std::string> second_label =
        second_language_label(BlockKind::totals, row, label, labels);
    std::string value_cell = "[";
    // Two languages set the grid left to right.
    const Dir context = pair ? Dir::ltr : block_context_direction(block.props);
    push_typst_text_literal(value_cell, signed_number_text(*value, context));
    value_cell += ']';
    const bool gross = row == "gross";
    if (gross) rows += "  grid.hline(stroke: 0.8pt + luma(60)),\n";

    if (pair == nullptr) {
      // One language: the label alone, its row kept on one baseline with the
      // amount beside it.
      std::string label_cell = "[";
      append_row_aligned_literal(label_cell, label);
      label_cell += ']';
      rows += gross ? "  strong" : "  ";
      rows += label_cell;
      rows += gross ? ",\n  strong" : ",\n  ";
      rows += value_cell;
      rows += ",\n";
      continue;
    }
    std::string first = title_in_language(label, pair->label_language);
    std::string second =
        second_label ? title_in_language(*second_label, pair->second_language) : std::string("[]");
    if (second_first) std::swap(first, second);
    if (gross) {
      rows +=
          "  strong[#" + first + "],\n  strong[#" + second + "],\n  strong" + value_cell + ",\n";
    } else {
      rows += "  " + first + ",\n  " + second + ",\n  " + value_cell + ",\n";
    }
  }
  if (rows.empty()) return {};
  if (pair == nullptr) {
    return "#grid(\n  columns: (1fr, auto),\n  column-gutter: 12pt,\n  inset: (y: 3pt),\n"
           "  align: (left, right),\n" +
           rows + ")\n";
  }
  return "#block[\n#set text(dir: ltr)\n#grid(\n  columns: (auto, 1fr, auto),\n"
         "  column-gutter: 12pt,\n  inset: (y: 3pt),\n  align: (left, right, right),\n" +
         rows + ")\n]\n";
}

std::string tax_breakdown_block(const DocumentView& view, const Block& block) {
  const TextMap& labels = block.props.labels;
  const LanguagePair* pair = markup_language_pair();
  std::string out;
  const std::string h1 = lookup_markup_label(BlockKind::tax_breakdown, "heading", labels);
  if (!h1.empty()) {
    std::string strong1;
    append_caption(strong1, h1, CaptionGap::paragraph);
    const std::optional<std::string> h2 =
        second_language_label(BlockKind::tax_breakdown, "heading", h1, labels);
    if (pair == nullptr || !h2) {
      out += strong1;
    } else {
      std::string strong2;
      append_caption(strong2, *h2, CaptionGap::paragraph);
      out += language_grid(strong1, strong2, *pair, std::nullopt, GridForm::Plain);
    }
  }
  if (view.totals.breakdown.empty()) return out;

  const std::uint8_t digits = currency_digits_or_default(view.values.currency);
  const NumberStyle style = number_style_from_sample(view.number_style_sample);
  const Dir context = block_context_direction(block.props);
  const auto amount = [&](std::int64_t minor) {
    return signed_number_text(format_money_amount(minor, digits, style), context);
  };
  std::string cells;
  for (std::string_view key : {"rate", "net", "tax"}) {
    const std::string label = lookup_markup_label(BlockKind::tax_breakdown, key, labels);
    cells += "  text(fill: luma(90))";
    append_bilingual_label(cells, label,
                           second_language_label(BlockKind::tax_breakdown, key, label, labels));
    cells += ",\n";
  }
  cells += "  ),\n  table.hline(stroke: 0.4pt + luma(200)),\n";
  for (const TaxBreakdownRow& row : view.totals.breakdown) {
    cells += "  [";
    push_typst_text_literal(cells, format_rate_percent(row.rate, style, markup_label_language()));
    cells += "],\n  [";
    push_typst_text_literal(cells, amount(row.net));
    cells += "],\n  [";
    push_typst_text_literal(cells, amount(row.tax));
    cells += "],\n";
  }
  // A table with header cells, set as the grid it looks like, so that a
  // reader is told which amount is the net and which the tax of a rate.
  out +=
      "#v(0.3em)\n#table(\n  columns: (auto, 1fr, 1fr),\n  column-gutter: 12pt,\n"
      "  inset: (x: 0pt, y: 2pt),\n  stroke: none,\n  align: (left, right, right),\n"
      "  table.header(\n  repeat: false,\n";
  out += cells;
  out += ")\n";
  return out;
}

}  // namespace

std::string generate_block_content(const DocumentView& view, const Block& block,
                                   const MarkImages& marks) {
  return generate_block_content(view, view_token_context(view), block, marks);
}

std::string generate_block_content(const DocumentView& view, const TokenContext& tokens,
                                   const Block& block, const MarkImages& marks) {
  std::string out = block_text_rules(block.props);
  switch (block.kind) {
    case BlockKind::logo:
      out += image_block(marks.logo, "logo", "eeeeee", marks);
      break;
    case BlockKind::stamp:
      out += image_block(marks.stamp, "stamp", "333333", marks);
      break;
    case BlockKind::signature:
      out += signature_block(view, block, marks);
      break;
    case BlockKind::rule:
      out += "#line(length: 100%, stroke: ";
      append_length(out, block.props.stroke_pt.value_or(1));
      out += "pt)\n";
      break;
    case BlockKind::spacer:
      break;
    case BlockKind::line_table:
      out += placeholder_rect("cccccc");
      break;
    case BlockKind::title:
    case BlockKind::custom:
    case BlockKind::page_number:
      out += text_block(view, tokens, block, marks);
      break;
    case BlockKind::payment_note:
      // How to pay is said on what is to be paid: an estimate, a credit
      // note, an order or a receipt asks for no payment.
      if (view.purpose == Purpose::sales) {
        out += two_language_note(block.kind, block, view.issuer.payment_note);
      }
      break;
    case BlockKind::notes:
      out += two_language_note(block.kind, block, view.values.notes);
      break;
    case BlockKind::issuer:
    case BlockKind::party:
    case BlockKind::meta:
      out += field_block(view, tokens, block);
      break;
    case BlockKind::totals:
      out += totals_block(view, block);
      break;
    case BlockKind::tax_breakdown:
      out += tax_breakdown_block(view, block);
      break;
  }
  return out;
}

}  // namespace quorvane
