#include "render/typst_src/page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "i18n/labels.h"
#include "money/decimal.h"
#include "render/labels.h"
#include "render/typst_src/block_content.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/line_table.h"
#include "render/typst_src/text.h"
#include "tokens/tokens.h"

namespace quorvane {

namespace {

struct PageSize {
  double w;
  double h;
};

PageSize page_size(const std::optional<Paper>& paper) {
  if (paper == Paper::Letter) return {612, 792};
  return {595.28, 841.89};
}

bool contains(const std::optional<std::string>& text, std::string_view what) {
  return text && text->find(what) != std::string::npos;
}

// Totals and the tax breakdown are left off when the layout hides totals or
// prices: both show amounts.
bool drawn(const Block& block, const Layout& layout) {
  if (block.hidden) return false;
  const bool amounts = block.kind == BlockKind::totals || block.kind == BlockKind::tax_breakdown;
  return !(amounts && (layout.hide.totals || layout.hide.prices));
}

void append_pt(std::string& out, double v) {
  append_length(out, v);
  out += "pt";
}

// What a probe leaves in the compiled document under label r<n>: the block
// id and its natural height and width, given as Typst expressions in pt.
void append_probe_metadata(std::string& out, const std::string& id, std::string_view natural_h,
                           std::string_view natural_w, int n) {
  out += "#metadata((id: \"";
  append_escaped_typst_string(out, id);
  out += "\", natural_h: ";
  out += natural_h;
  out += ", natural_w: ";
  out += natural_w;
  out += ")) <r";
  out += std::to_string(n);
  out += ">\n";
}

// The probe of a block: its natural height at its width and the width of its
// widest unbreakable run, left in the compiled document under label r<n>.
void append_probe(std::string& out, const std::string& content, double w, const std::string& id,
                  int n) {
  out += "#context [\n#let bounded = measure([\n";
  out += content;
  out += "], width: ";
  append_pt(out, w);
  out += ")\n#let unconstrained = measure([\n#show \" \": linebreak()\n";
  out += content;
  out += "], width: auto)\n";
  append_probe_metadata(out, id, "(bounded.height / 1pt)", "(unconstrained.width / 1pt)", n);
  out += "]\n";
}

// The line table's probe: the first thing of the flow's table, so that it
// lies where the table begins on its first page. The table breaks across
// pages and is never clipped, so it is not measured (measuring a long table
// would lay it out a second time): its natural size is its own box, which
// can never warn, and its rectangle on the first page is its box as placed.
void append_line_table_probe(std::string& out, const Block& table, int n) {
  std::string natural_h;
  append_pt(natural_h, table.h);
  natural_h += " / 1pt";
  std::string natural_w;
  append_pt(natural_w, table.w);
  natural_w += " / 1pt";
  append_probe_metadata(out, table.id, natural_h, natural_w, n);
}

std::optional<std::string> check_contact(const IssuerSnap& issuer) {
  for (const std::optional<std::string>* v : {&issuer.email, &issuer.phone}) {
    if (!v->has_value()) continue;
    const std::string_view trimmed = trim_unicode_space(**v);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::string check_code_line(const Layout& layout, const DocumentView& view,
                            const PdfDocumentInfo& info, double page_h, double left,
                            double content_w) {
  if (!info.check_code || !layout.check_code) return {};
  const std::string_view lang = markup_label_language();
  const std::string label(lookup_label_translation(lang, "label.check_code").value_or("Check code"));
  std::string line;
  push_typst_text_literal(line, label + " " + *info.check_code);

  std::string args = "size: 7pt";
  if (is_arabic_code(lang)) {
    args += ", ";
    append_language_arguments(args, lang);
  }
  const Align footer = layout.footer.align;
  std::string_view side;
  if (layout.dir == Dir::ltr) {
    side = footer == Align::right ? "left" : "right";
  } else {
    side = footer == Align::left ? "right" : "left";
  }

  std::optional<std::string> sentence;
  if (layout.check_code_confirm) sentence = check_confirm_text(lang, check_contact(view.issuer));

  const double base_y = not_below_zero(page_h - 24);
  std::string out = "#place(top + left, dx: ";
  append_pt(out, left);
  out += ", dy: ";
  if (!sentence) {
    append_pt(out, base_y);
    out += ")[#block(width: ";
    append_pt(out, content_w);
    out += ", height: 10pt, clip: true)[\n#set text(";
    out += args;
    out += ")\n#set align(";
    out += side;
    out += " + horizon)\n";
    out += line;
    out += "]]\n";
    return out;
  }
  append_pt(out, not_below_zero(base_y - 12));
  out += ")[#block(width: ";
  append_pt(out, content_w);
  out += ", height: 22pt, clip: true)[\n#set text(";
  out += args;
  out += ")\n#layout(size => {\n  let c = [";
  append_free_text(out, *sentence, language_direction(lang));
  out += "]\n  let k = [";
  out += line;
  out += "]\n  let one = stack(dir: ";
  out += layout.dir == Dir::rtl ? "rtl" : "ltr";
  out += ", spacing: 6pt, c, k)\n  let al = ";
  out += side;
  out +=
      " + bottom\n  if measure(one).width <= size.width {\n    align(al, one)\n  } else {\n"
      "    let w = measure(c).width\n"
      "    let line = if w > size.width and w > 0pt { scale(calc.max(size.width / w, 0.5) * "
      "100%, reflow: true, c) } else { c }\n"
      "    align(al, stack(dir: ttb, spacing: 2pt, align(al, line), align(al, k)))\n  }\n})\n]]\n";
  return out;
}

void append_after_table_container(std::string& out, const DocumentView& view,
                                  const std::vector<const Block*>& blocks, int& probe_counter,
                                  const MarkImages& marks) {
  double height = 0;
  std::string placed;
  for (const Block* block : blocks) {
    const std::string content = generate_block_content(view, *block, marks);
    placed += "#place(top + left, dx: ";
    append_pt(placed, block->x);
    placed += ", dy: ";
    append_pt(placed, block->y);
    placed += ")[#block(width: ";
    append_pt(placed, block->w);
    placed += ")[\n";
    append_probe(placed, content, block->w, block->id, probe_counter++);
    placed += content;
    placed += "]]\n";
    const double bottom = block->y + block->h;
    if (!std::isnan(bottom)) height = std::max(height, bottom);
  }
  out += "#block(breakable: false, width: 100%, height: ";
  append_pt(out, height);
  out += ")[\n";
  out += placed;
  out += "]\n";
}

}  // namespace

std::string place_band_markup(const Band& band, const DocumentView& view, double y,
                              double page_width, double left_margin, double right_margin,
                              const MarkImages& marks) {
  if (!(band.h_pt > 0) || band.text.empty()) return {};
  std::string out = "#place(top + left, dx: ";
  append_pt(out, left_margin);
  out += ", dy: ";
  append_pt(out, y);
  out += ")[#block(width: ";
  append_pt(out, not_below_zero(page_width - left_margin - right_margin));
  out += ", height: ";
  append_pt(out, band.h_pt);
  out += ", clip: true)[\n#set text(size: ";
  append_pt(out, band.size_pt);
  out += ")\n#set align(";
  out += enum_name(band.align);
  out += " + horizon)\n";
  append_band_pieces(out, resolve_tokens(band.text, view_token_context(view)), marks);
  out += "]]\n";
  return out;
}

std::string emit_repeating_blocks(const DocumentView& view, const std::vector<const Block*>& blocks,
                                  int& probe_counter, const MarkImages& marks) {
  std::string out;
  for (const Block* block : blocks) {
    const std::string content = generate_block_content(view, *block, marks);
    std::string placed = "#place(top + left, dx: ";
    append_pt(placed, block->x);
    placed += ", dy: ";
    append_pt(placed, block->y);
    placed += ")[#block(width: ";
    append_pt(placed, block->w);
    placed += ", height: ";
    append_pt(placed, block->h);
    placed += ", clip: true)[\n";
    append_probe(placed, content, block->w, block->id, probe_counter++);
    placed += content;
    placed += "]]\n";
    switch (block->repeat) {
      case Repeat::first:
        out += "#if p == 1 [\n";
        out += placed;
        out += "]\n";
        break;
      case Repeat::last:
        out += "#if p == last [\n";
        out += placed;
        out += "]\n";
        break;
      case Repeat::every:
        out += placed;
        break;
    }
  }
  return out;
}

PageMarkup generate_page_markup(const Layout& layout, const DocumentView& original_view,
                                const MarkImages& marks, const PdfDocumentInfo& info) {
  PageMarkup result;
  const PageSize page = page_size(layout.paper);

  // Issuer fields without a value are reported against the view as given.
  for (const Block& block : layout.blocks) {
    if (block.hidden || block.kind != BlockKind::issuer || !block.props.fields) continue;
    for (const std::string& field : *block.props.fields) {
      const std::optional<std::string_view> value =
          field_value(original_view, BlockKind::issuer, field);
      if (!value || value->empty()) {
        result.issues.push_back(
            {.code = LayoutIssueCode::empty_field, .block_id = block.id, .field = field});
      }
    }
  }

  // A legal name that only repeats the display name printed elsewhere on the
  // page is not printed a second time.
  std::optional<DocumentView> folded;
  if (const auto& legal = original_view.issuer.legal_name;
      legal &&
      trim_unicode_space(*legal) == trim_unicode_space(original_view.issuer.display_name)) {
    bool uses_display = false;
    bool uses_legal = false;
    for (const Block& block : layout.blocks) {
      if (block.hidden) continue;
      uses_display = uses_display || contains(block.props.text, "{{display_name}}");
      uses_legal = uses_legal || contains(block.props.text, "{{legal_name}}");
    }
    if (uses_display && !uses_legal) {
      folded = original_view;
      folded->issuer.legal_name.reset();
    }
  }
  const DocumentView& view = folded ? *folded : original_view;

  const Block* table = nullptr;
  std::vector<const Block*> after_table;
  std::vector<const Block*> free_blocks;
  for (const Block& block : layout.blocks) {
    if (!drawn(block, layout)) continue;
    if (block.kind == BlockKind::line_table && table == nullptr) table = &block;
    if (block.anchor == Anchor::after_table) {
      after_table.push_back(&block);
    } else if (block.kind != BlockKind::line_table) {
      free_blocks.push_back(&block);
    }
  }
  if (table == nullptr) after_table.clear();
  if (table != nullptr && view.lines.empty()) {
    result.issues.push_back({.code = LayoutIssueCode::zero_lines});
  }

  std::vector<const Block*> background;
  std::vector<const Block*> foreground;
  for (const Block* block : free_blocks) {
    (table != nullptr && block->z < table->z ? background : foreground).push_back(block);
  }
  const auto by_z = [](const Block* a, const Block* b) { return a->z < b->z; };
  std::stable_sort(background.begin(), background.end(), by_z);
  std::stable_sort(foreground.begin(), foreground.end(), by_z);

  double left = 36;
  double right = 36;
  if (table != nullptr && table->w > 0) {
    left = not_below_zero(table->x);
    right = not_below_zero(page.w - (table->x + table->w));
  }
  const double content_w = not_below_zero(page.w - left - right);

  const std::string header = place_band_markup(layout.header, view, 0, page.w, left, right, marks);
  std::string footer = place_band_markup(layout.footer, view, page.h - layout.footer.h_pt, page.w,
                                         left, right, marks);
  footer += check_code_line(layout, view, info, page.h, left, content_w);

  int probes = 0;
  const std::string back = emit_repeating_blocks(view, background, probes, marks);
  const std::string front = emit_repeating_blocks(view, foreground, probes, marks);

  std::string margin;
  std::string body;
  if (table == nullptr) {
    margin = "0pt";
    body = "#box(width: 0pt, height: 0pt)\n";
  } else {
    margin = "(top: ";
    append_pt(margin, not_below_zero(layout.header.h_pt));
    margin += ", bottom: ";
    append_pt(margin, not_below_zero(page.h - (table->y + table->h)));
    margin += ", left: ";
    append_pt(margin, not_below_zero(table->x));
    margin += ", right: ";
    append_pt(margin, not_below_zero(page.w - (table->x + table->w)));
    margin += ')';
    body.reserve(256 + view.lines.size() * 400);
    body += "#v(";
    append_pt(body, not_below_zero(table->y - layout.header.h_pt));
    body += ")\n";
    append_line_table_probe(body, *table, probes++);
    append_line_table_markup(body, *table, layout.dir, view,
                             layout.hide.prices ? PriceColumns::Hidden : PriceColumns::Shown);
    if (!after_table.empty()) append_after_table_container(body, view, after_table, probes, marks);
    body += "#box(width: 0pt, height: 0pt)\n";
  }

  // Only the six built-in fonts may print: without fallback the engine's own
  // fonts never stand in, and a character none of ours covers stays missing
  // (and is reported) instead of printing in a font we do not ship.
  std::string& out = result.markup;
  out.reserve(header.size() + footer.size() + back.size() + front.size() + body.size() + 1024);
  out +=
      "#set text(top-edge: \"ascender\", bottom-edge: \"descender\", font: (\"Noto Sans\", "
      "\"Noto Sans Arabic\"), fallback: false)\n#set par(leading: 0.15em)\n#set page(\n  width: ";
  append_pt(out, page.w);
  out += ", height: ";
  append_pt(out, page.h);
  out += ", margin: ";
  out += margin;
  out +=
      ",\n  background: context [\n    #let p = counter(page).get().first()\n"
      "    #let last = counter(page).final().first()\n";
  out += header;
  out += back;
  out +=
      "  ],\n  foreground: context [\n    #let p = counter(page).get().first()\n"
      "    #let last = counter(page).final().first()\n";
  out += footer;
  out += front;
  out += "  ],\n)\n";
  out += body;
  return result;
}

}  // namespace quorvane
