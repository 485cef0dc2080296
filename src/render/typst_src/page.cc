#include "render/typst_src/page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/labels.h"
#include "money/decimal.h"
#include "render/labels.h"
#include "render/run_measure.h"
#include "render/typst_src/block_content.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/line_table.h"
#include "render/typst_src/script.h"
#include "render/typst_src/text.h"
#include "tokens/tokens.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

// A placed block wrapped so that it shows only on the pages it repeats on.
void append_on_its_pages(std::string& out, Repeat repeat, const std::string& placed) {
  switch (repeat) {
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

// Kinds whose content is text that can be longer than its box: they take the
// height their content needs instead of being cut.
bool grows(BlockKind kind) {
  switch (kind) {
    case BlockKind::title:
    case BlockKind::custom:
    case BlockKind::issuer:
    case BlockKind::party:
    case BlockKind::meta:
    case BlockKind::totals:
    case BlockKind::tax_breakdown:
    case BlockKind::payment_note:
    case BlockKind::notes:
      return true;
    default:
      return false;
  }
}

// A letter has no title block: its subject, the reference set as a line of
// its own, is what a reader takes for its title. The id of that block while
// a page is generated on this thread; empty when a title block is drawn.
thread_local std::string t_subject_block;

bool is_subject_line(const Block& block) {
  return block.kind == BlockKind::custom && block.props.text == "{{reference}}";
}

std::string subject_block_id(const Layout& layout) {
  std::string found;
  for (const Block& block : layout.blocks) {
    if (!drawn(block, layout)) continue;
    if (block.kind == BlockKind::title) return {};
    if (found.empty() && is_subject_line(block)) found = block.id;
  }
  return found;
}

class SubjectScope {
 public:
  explicit SubjectScope(const Layout& layout) : previous_(std::move(t_subject_block)) {
    t_subject_block = subject_block_id(layout);
  }
  ~SubjectScope() { t_subject_block = std::move(previous_); }
  SubjectScope(const SubjectScope&) = delete;
  SubjectScope& operator=(const SubjectScope&) = delete;

 private:
  std::string previous_;
};

// Whether the block is the page's title for a reader: its one first-level
// heading.
bool is_page_title(const DocumentView& view, const Block& block) {
  if (block.kind == BlockKind::title) return true;
  if (t_subject_block.empty() || block.id != t_subject_block) return false;
  return view.values.reference && !view.values.reference->empty();
}

// A block's content as the page sets it: a run of its text that may be
// wider than the block is written to break inside the run (RunRoomScope).
std::string content_on_page(const DocumentView& view, const TokenContext& tokens, const Block& block,
                            const MarkImages& marks) {
  std::string out;
  std::optional<RunRoomScope> room;
  if (grows(block.kind) && block.w > 0) room.emplace(block.w, block.props.size_pt.value_or(11));
  if (is_page_title(view, block)) {
    // The document's title is its heading for a reader, set as the block
    // sets it: its body in its place, with the block's own rules, and a
    // block of its own, so that no paragraph holds it.
    out +=
        "#show heading: it => block(width: 100%, it.body)\n"
        "#heading(level: 1, outlined: false, bookmarked: false)[";
    out += generate_block_content(view, tokens, block, marks);
    out += "]\n";
    return out;
  }
  out += generate_block_content(view, tokens, block, marks);
  return out;
}

// Free text that may run over a page when it follows the flow.
bool breaks_across_pages(BlockKind kind) {
  return kind == BlockKind::notes || kind == BlockKind::payment_note || kind == BlockKind::custom;
}

constexpr double kTolerance = 0.5;

bool side_by_side(const Block& a, const Block& b) {
  return !(a.x < b.x + b.w - kTolerance && b.x < a.x + a.w - kTolerance);
}

// Whether `upper` stands wholly above `lower` in the same column, so that
// `upper` growing pushes `lower` down.
bool stands_above(const Block& upper, const Block& lower) {
  return upper.y + upper.h <= lower.y + kTolerance && !side_by_side(upper, lower);
}

bool lies_below(const Block& block, const Block& flow) {
  return block.y >= flow.y + flow.h - kTolerance;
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

// Sets every word of the content on a line of its own, so that the widest
// line is the widest word. A rule on the space character would be applied
// once per space, nested, and the engine gives up past a few hundred spaces
// in one paragraph (a letter's long paragraph); splitting each text once
// keeps the nesting flat. A line set in its own direction stands in a block
// as wide as its box, which measures as nothing at no width at all: its
// body is measured in its place, so that such lines have their widest word
// too.
// A run set as one box per character (RunRoomScope) breaks at any of them:
// each box is a word of its own, and so is each piece of an address between
// its break points (push_typst_text_literal).
constexpr std::string_view kWordPerLine =
    "#show block: it => if it.width == 100% { [#it.body#linebreak()] } else { it }\n"
    "#show box: it => [#it#linebreak()]\n"
    "#show text: it => if it.text.contains(\" \") { it.text.split(\" \").map(w => [#w#linebreak()]).join() } "
    "else { it }\n";

// The probe of a block: its natural height at its width and the width of its
// widest unbreakable run, left in the compiled document under label r<n>.
void append_probe(std::string& out, const std::string& content, double w, const std::string& id,
                  int n) {
  out += "#context [\n#let bounded = measure([\n";
  out += content;
  out += "], width: ";
  append_pt(out, w);
  out += ")\n#let unconstrained = measure([\n";
  out += kWordPerLine;
  out += content;
  out += "], width: auto)\n";
  append_probe_metadata(out, id, "(bounded.height / 1pt)", "(unconstrained.width / 1pt)", n);
  out += "]\n";
}

void append_measured_height(std::string& out, const std::string& name, double w) {
  out += "measure(";
  out += name;
  out += ", width: ";
  append_pt(out, w);
  out += ").height";
}

// The width in points of the widest word of the content bound to `name`.
std::string widest_word_of(const std::string& name) {
  std::string out = "(measure([\n";
  out += kWordPerLine;
  out += "#";
  out += name;
  out += "], width: auto).width / 1pt)";
  return out;
}

// The probe of a block written where code already runs in a context (a
// layer of the page, the first page's blocks, a group that measures what
// grows): measured there rather than in a context of its own, on the
// block's bound content. A measurement is laid out once per context, so
// the height the geometry or the group asked of the same content in the
// same context is taken as it is, not laid out again.
void append_probe_in_context(std::string& out, const std::string& name, double w,
                             const std::string& id, int n) {
  std::string natural_h = "(";
  append_measured_height(natural_h, name, w);
  natural_h += " / 1pt)";
  append_probe_metadata(out, id, natural_h, widest_word_of(name), n);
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
  // A label in the Arabic script is set with its language's direction and
  // fonts; a Latin one with the page's.
  if (is_arabic_script_language(lang)) {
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

struct PagePlan {
  PageSize page{};
  const Block* table = nullptr;  // the line table
  const Block* text = nullptr;   // without a line table: the notes set in the flow
  std::vector<const Block*> after_table;
  std::vector<const Block*> free_blocks;  // placed, in layout order
  std::vector<const Block*> foot;         // after the flow, top to bottom
  double bottom_margin = 0;
  double text_bottom = 0;  // the lowest point growing content may reach
};

// The flow takes what lies below it on the page: the blocks of the last page
// (and, after flowing text, those of the first) that stand under the line
// table or the text follow it, so that a long table or text moves them on
// instead of running under them, and the flow then uses the page down to the
// footer band. Blocks that stay placed below the flow keep the margin the
// layout gives.
PagePlan plan_page(const Layout& layout) {
  PagePlan plan;
  plan.page = page_size(layout.paper);
  std::vector<const Block*> placed;
  for (const Block& block : layout.blocks) {
    if (!drawn(block, layout)) continue;
    if (block.kind == BlockKind::line_table && plan.table == nullptr) plan.table = &block;
    if (block.anchor == Anchor::after_table) {
      plan.after_table.push_back(&block);
    } else if (block.kind != BlockKind::line_table) {
      placed.push_back(&block);
    }
  }
  if (plan.table == nullptr) {
    plan.after_table.clear();
    for (const Block* block : placed) {
      if (block->kind == BlockKind::notes && block->repeat == Repeat::first) {
        plan.text = block;
        break;
      }
    }
  }
  const double reserve = std::max({layout.footer.h_pt, layout.check_code ? 36.0 : 0.0, 24.0});
  plan.text_bottom = plan.page.h - reserve;
  const Block* flow = plan.table != nullptr ? plan.table : plan.text;
  if (flow == nullptr) {
    plan.free_blocks = std::move(placed);
    return plan;
  }
  bool fixed_below = false;
  for (const Block* block : placed) {
    if (block == plan.text) continue;
    const bool below = lies_below(*block, *flow);
    const bool follows = block->repeat == Repeat::last ||
                         (plan.text != nullptr && block->repeat == Repeat::first);
    if (below && follows) {
      plan.foot.push_back(block);
    } else {
      plan.free_blocks.push_back(block);
      fixed_below = fixed_below || below;
    }
  }
  std::stable_sort(plan.foot.begin(), plan.foot.end(),
                   [](const Block* a, const Block* b) { return a->y < b->y; });
  const double designed = not_below_zero(plan.page.h - (flow->y + flow->h));
  plan.bottom_margin = fixed_below ? designed : std::min(designed, reserve);
  return plan;
}

// Which placed blocks may move and what pushes them: a block is pushed down
// by every block standing above it in its column that grows or moves, but
// never across the flow (what lies under the table is not pushed by what
// lies over it: the table takes the push).
struct Geometry {
  std::vector<bool> grows;
  std::vector<bool> moves;
  std::vector<std::vector<std::size_t>> pushers;
  std::vector<std::size_t> flow_pushers;
  bool any() const {
    return !flow_pushers.empty() ||
           std::any_of(grows.begin(), grows.end(), [](bool b) { return b; });
  }
};

Geometry plan_geometry(const PagePlan& plan) {
  const std::vector<const Block*>& blocks = plan.free_blocks;
  const std::size_t n = blocks.size();
  Geometry g;
  g.grows.resize(n);
  g.moves.resize(n);
  g.pushers.resize(n);
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) {
    order[k] = k;
    g.grows[k] = grows(blocks[k]->kind);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return blocks[a]->y < blocks[b]->y; });
  const Block* flow = plan.table != nullptr ? plan.table : plan.text;
  const auto across_flow = [&](const Block& upper, const Block& lower) {
    return flow != nullptr && upper.y + upper.h <= flow->y + kTolerance && lies_below(lower, *flow);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Block& lower = *blocks[order[i]];
    for (std::size_t j = 0; j < i; ++j) {
      const std::size_t up = order[j];
      const Block& upper = *blocks[up];
      if (!(g.grows[up] || g.moves[up]) || !stands_above(upper, lower) || across_flow(upper, lower)) {
        continue;
      }
      g.pushers[order[i]].push_back(up);
    }
    g.moves[order[i]] = !g.pushers[order[i]].empty();
  }
  if (flow != nullptr) {
    for (std::size_t k = 0; k < n; ++k) {
      if ((g.grows[k] || g.moves[k]) && stands_above(*blocks[k], *flow)) g.flow_pushers.push_back(k);
    }
  }
  return g;
}

struct PageWriter {
  const DocumentView& view;
  const TokenContext& tokens;  // the view's, made once for the whole page
  const MarkImages& marks;
  int probes = 0;
  std::string lets;  // contents bound once at the top, for measuring
  std::unordered_map<std::string, std::string> names;  // content -> its bound name
  double flow_bottom = 0;  // where the flow's pages end, from the top
  bool text_end_written = false;  // the one place a text's end is marked

  // The same content is bound once: measured under one name in one context,
  // the engine lays it out once.
  const std::string& bind(const std::string& content) {
    auto [at, added] = names.try_emplace(content);
    if (!added) return at->second;
    at->second = "qv-c" + std::to_string(names.size() - 1);
    lets += "#let ";
    lets += at->second;
    lets += " = [\n";
    lets += content;
    lets += "]\n";
    return at->second;
  }
};

// A push on a lower block: how far the upper one moved and grew.
void append_push(std::string& out, const Geometry& g, const std::vector<const Block*>& blocks,
                 std::size_t k) {
  out += "s" + std::to_string(k);
  if (g.grows[k]) {
    out += " + h" + std::to_string(k) + " - ";
    append_pt(out, blocks[k]->h);
  }
}

// `qv-geo()`, asked in context wherever a placed block or the flow's start
// is written: how far each block moved down (s<k>) and its height (h<k>),
// the larger of its box and its content, and how far the flow moved (t).
std::string geometry_function(PageWriter& writer, const PagePlan& plan, const Geometry& g,
                              const std::vector<std::string>& contents) {
  if (!g.any()) return {};
  const std::vector<const Block*>& blocks = plan.free_blocks;
  std::string out = "#let qv-geo() = {\n";
  std::string dict;
  std::vector<std::size_t> order(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return blocks[a]->y < blocks[b]->y; });
  for (const std::size_t k : order) {
    if (!(g.grows[k] || g.moves[k])) continue;
    const std::string i = std::to_string(k);
    out += "  let s" + i + " = calc.max(0pt";
    for (const std::size_t up : g.pushers[k]) {
      out += ", ";
      append_push(out, g, blocks, up);
    }
    out += ")\n";
    dict += "s" + i + ": s" + i + ", ";
    if (g.grows[k]) {
      const std::string name = writer.bind(contents[k]);
      out += "  let h" + i + " = calc.max(";
      append_pt(out, blocks[k]->h);
      out += ", ";
      append_measured_height(out, name, blocks[k]->w);
      out += ")\n";
      dict += "h" + i + ": h" + i + ", ";
    }
  }
  out += "  let t = calc.max(0pt";
  for (const std::size_t up : g.flow_pushers) {
    out += ", ";
    append_push(out, g, blocks, up);
  }
  out += ")\n  (" + dict + "t: t)\n}\n";
  return out;
}

// The placed blocks of `layer`, each on the pages it repeats on; with
// `origin`, blocks of the first page alone set in the flow, whose top-left
// corner lies at `origin` on the page.
struct FlowOrigin {
  double x;
  double y;
};

// A layer's markup and what of its context it reads: the geometry, the page
// number, the number of the last page.
struct Layer {
  std::string markup;
  bool geometry = false;
  bool page = false;
  bool last_page = false;
};

// Every layer is written where code runs in a context (the page's
// background or foreground, or the first page's blocks).
Layer emit_layer(PageWriter& writer, const PagePlan& plan, const Geometry& g,
                 const std::vector<std::string>& contents, const std::vector<std::size_t>& layer,
                 std::optional<FlowOrigin> origin = std::nullopt) {
  Layer result;
  std::string& out = result.markup;
  for (const std::size_t k : layer) {
    const Block* block = plan.free_blocks[k];
    std::string placed = "#place(top + left, dx: ";
    append_pt(placed, origin ? block->x - origin->x : block->x);
    placed += ", dy: ";
    append_pt(placed, origin ? block->y - origin->y : block->y);
    if (g.moves[k]) placed += " + geo.s" + std::to_string(k);
    placed += ")[#block(width: ";
    append_pt(placed, block->w);
    placed += ", height: ";
    if (g.grows[k]) {
      placed += "geo.h" + std::to_string(k);
    } else {
      append_pt(placed, block->h);
    }
    placed += ", clip: true)[\n";
    append_probe_in_context(placed, writer.bind(contents[k]), block->w, block->id,
                            writer.probes++);
    placed += contents[k];
    placed += "]]\n";
    result.geometry = result.geometry || g.moves[k] || g.grows[k];
    if (origin) {
      out += placed;
    } else {
      result.page = result.page || block->repeat != Repeat::every;
      result.last_page = result.last_page || block->repeat == Repeat::last;
      append_on_its_pages(out, block->repeat, placed);
    }
  }
  return result;
}

enum class GroupKind { after_table, foot };

// How a short document's close is set: in the layout's boxes and gaps, or
// drawn together so that it stays on the page with the lines (each block as
// tall as its content, rows no further apart than kCompactGap).
enum class CloseFit { as_laid_out, compact };
constexpr double kCompactGap = 12;

// A sticky group goes onto the next page with what follows it rather than
// leave it there alone.
enum class Sticky { no, yes };

// Blocks set side by side in the flow as one group that never breaks, each
// at its offset from the group's top-left corner. The group is as tall as
// its lowest block, counting the height a growing block's content needs, so
// that what follows in the flow comes after it.
void append_group(std::string& out, PageWriter& writer, const std::vector<const Block*>& blocks,
                  double left, double top, GroupKind kind, Sticky sticky = Sticky::no,
                  CloseFit fit = CloseFit::as_laid_out) {
  double height = 0;
  std::string placed;
  std::string grown;
  // A group with a growing block is written in a context that measures it;
  // its blocks' probes are measured there too.
  const bool in_context = std::any_of(blocks.begin(), blocks.end(), [&](const Block* block) {
    return grows(block->kind) && !std::isnan(block->y - top + block->h);
  });
  for (const Block* block : blocks) {
    const std::string content = content_on_page(writer.view, writer.tokens, *block, writer.marks);
    const bool fixed = kind == GroupKind::foot && !grows(block->kind);
    placed += "#place(top + left, dx: ";
    append_pt(placed, block->x - left);
    placed += ", dy: ";
    append_pt(placed, block->y - top);
    placed += ")[#block(width: ";
    append_pt(placed, block->w);
    if (fixed) {
      placed += ", height: ";
      append_pt(placed, block->h);
      placed += ", clip: true";
    }
    placed += ")[\n";
    if (in_context) {
      append_probe_in_context(placed, writer.bind(content), block->w, block->id, writer.probes++);
    } else {
      append_probe(placed, content, block->w, block->id, writer.probes++);
    }
    placed += content;
    placed += "]]\n";
    const double bottom = block->y - top + block->h;
    const bool to_content = fit == CloseFit::compact && grows(block->kind);
    if (!std::isnan(bottom) && !to_content) height = std::max(height, bottom);
    if (grows(block->kind) && !std::isnan(bottom)) {
      grown += ", ";
      append_pt(grown, block->y - top);
      grown += " + ";
      append_measured_height(grown, writer.bind(content), block->w);
    }
  }
  const std::string_view stick = sticky == Sticky::yes ? "sticky: true, " : "";
  if (grown.empty()) {
    out += "#block(breakable: false, ";
    out += stick;
    out += "width: 100%, height: ";
    append_pt(out, height);
    out += ")[\n";
  } else {
    out += "#context block(breakable: false, ";
    out += stick;
    out += "width: 100%, height: calc.max(";
    append_pt(out, height);
    out += grown;
    out += "))[\n";
  }
  out += placed;
  out += "]\n";
}

// Text that runs on over as many pages as it needs, then keeps the height of
// its box, so that what follows stands where the layout put it, as far as
// the page leaves room for the `after` pt that follow it; a box kept in full
// would otherwise push what follows alone onto a page of its own.
void append_breaking_text(std::string& out, PageWriter& writer, const Block& block, double left,
                          double after) {
  const std::string content = content_on_page(writer.view, writer.tokens, block, writer.marks);
  // The space left below the text needs its height too. A measurement is
  // laid out once per context, so the text and the space after it are
  // written in one context that measures the height once for the probe and
  // the space both; the space still reads its own place on the page.
  // With nothing after it, the rest of its box is left empty by itself; a
  // spacing there could only carry the end of the flow onto a further page.
  const bool spaced = after > 0;
  std::string name;
  if (spaced) {
    name = writer.bind(content);
    out += "#context {\n  let bounded = ";
    append_measured_height(out, name, block.w);
    out += "\n  [";
  }
  const double dx = block.x - left;
  const bool shifted = std::abs(dx) > 0.001;
  if (shifted) {
    out += "#pad(left: ";
    append_pt(out, dx);
    out += ")[";
  }
  out += "#block(width: ";
  append_pt(out, block.w);
  out += ", breakable: true)[\n";
  if (spaced) {
    append_probe_metadata(out, block.id, "(bounded / 1pt)", widest_word_of(name), writer.probes++);
  } else {
    append_probe(out, content, block.w, block.id, writer.probes++);
  }
  out += content;
  out += "]";
  if (shifted) out += "]";
  out += '\n';
  if (!spaced) return;
  out += "#context {\n  let rest = ";
  append_pt(out, block.h);
  out += " - bounded\n  let room = ";
  append_pt(out, writer.flow_bottom - after);
  out += " - here().position().y - 1pt\n  v(calc.max(0pt, calc.min(rest, room)))\n}\n]\n}\n";
}

// Content that only sets styles draws nothing (a signature or stamp without
// an image where no placeholder is wanted).
bool draws_nothing(std::string_view content) {
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    if (!line.empty() && !line.starts_with("#set ")) return false;
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return true;
}

struct FootRow {
  std::vector<const Block*> blocks;
  double top = 0;
  double bottom = 0;
};

// The blocks that follow the flow, in rows from the top: blocks whose boxes
// overlap in height share a row.
// Blocks that draw nothing are left out, so that they never carry the flow
// onto a page of its own.
std::vector<FootRow> foot_rows(const std::vector<const Block*>& foot, const PageWriter& writer) {
  std::vector<FootRow> rows;
  for (const Block* block : foot) {
    if (draws_nothing(generate_block_content(writer.view, writer.tokens, *block, writer.marks))) {
      continue;
    }
    if (!rows.empty() && block->y < rows.back().bottom - kTolerance) {
      rows.back().blocks.push_back(block);
      rows.back().bottom = std::max(rows.back().bottom, block->y + block->h);
    } else {
      rows.push_back({.blocks = {block}, .top = block->y, .bottom = block->y + block->h});
    }
  }
  return rows;
}

// How far the rows reach below `origin`, as laid out.
double foot_extent(const std::vector<FootRow>& rows, double origin) {
  return rows.empty() ? 0 : not_below_zero(rows.back().bottom - origin);
}

// A row with a signature or a stamp closes what stands above it.
bool closes(const FootRow& row) {
  return std::any_of(row.blocks.begin(), row.blocks.end(), [](const Block* block) {
    return block->kind == BlockKind::signature || block->kind == BlockKind::stamp;
  });
}

// The text of a free-text block whose last lines can stand with what closes
// it (notes and the payment note); none for a block whose text is made of
// tokens.
std::optional<std::string>* parted_text(DocumentView& view, BlockKind kind) {
  if (kind == BlockKind::notes) return &view.values.notes;
  if (kind == BlockKind::payment_note) return &view.issuer.payment_note;
  return nullptr;
}

void append_text_closed_by_foot(std::string& out, PageWriter& writer, const Block& block,
                                const std::vector<FootRow>& rows, double left);

// The rows after the flow: a row of one free text breaks across pages, any
// other row is a group; the gaps between the flow's box and the rows are
// kept. A row that closes the rows above it (a signature, a stamp) starts a
// page only with what stands just above it: the last lines of a text, or
// the whole of a group.
void append_foot(std::string& out, PageWriter& writer, const std::vector<FootRow>& rows,
                 double origin, double left, CloseFit fit = CloseFit::as_laid_out) {
  const bool compact = fit == CloseFit::compact;
  double previous = origin;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FootRow& row = rows[i];
    const double gap = compact ? std::min(kCompactGap, row.top - previous) : row.top - previous;
    if (gap > 0) {
      out += "#v(";
      append_pt(out, gap);
      out += ")\n";
    }
    const bool closed = i + 1 < rows.size() && closes(rows[i + 1]);
    if (row.blocks.size() == 1 && breaks_across_pages(row.blocks.front()->kind)) {
      const Block& text = *row.blocks.front();
      const bool parts = text.kind == BlockKind::notes || text.kind == BlockKind::payment_note;
      if (closed && parts && !writer.text_end_written) {
        // The text's end and the rows that close it, which never part; the
        // rows after them follow as they would.
        std::size_t end = i + 1;
        while (end < rows.size() && closes(rows[end])) ++end;
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        append_text_closed_by_foot(out, writer, text,
                                   std::vector<FootRow>(first, rows.begin() + static_cast<std::ptrdiff_t>(end)),
                                   left);
        previous = rows[end - 1].bottom;
        i = end - 1;
        continue;
      }
      append_breaking_text(out, writer, text, left, compact ? 0 : foot_extent(rows, row.bottom));
    } else {
      append_group(out, writer, row.blocks, left, row.top, GroupKind::foot,
                   closed ? Sticky::yes : Sticky::no, fit);
    }
    previous = row.bottom;
  }
}

// The last lines of a text, which stand with what closes it (a signature,
// a stamp), and the lines before them.
struct TextEnd {
  std::string head;
  std::string tail;
  int blank_lines = 0;  // empty lines between the two, which the tail's place keeps
  // A last paragraph too long to go whole with the closing, which stands
  // between the head and the tail: its last two visual lines go with the
  // tail, cut where the engine ends a line.
  std::string paragraph;
};

// The tail holds the text's closing, its last two lines that are not empty
// (the whole text when it has fewer), and with it the paragraph it ends
// when that is short enough, so that the close takes the whole last
// paragraph with it; a longer one stays with the text above, and a paragraph
// never leaves a single line at a page's head, so the close then takes two
// lines of it or none. A closing too long to stand on a page with what
// follows it is cut to its last line, and a last line too long is no tail:
// the text then runs on alone and its close may start a page. The bound
// counts characters, not bytes: an Arabic letter takes two bytes, and an
// ordinary Arabic paragraph would otherwise be left behind by its closing.
constexpr std::size_t kLongestTail = 600;

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode_utf8_char(text, i).size) ++count;
  return count;
}

TextEnd split_text_end(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto blank = [&](std::size_t i) { return trim_unicode_space(lines[i]).empty(); };
  // The characters from line `from` to the end.
  const auto tail_size = [&](std::size_t from) {
    std::size_t size = 0;
    for (std::size_t i = from; i < lines.size(); ++i) size += code_points(lines[i]) + (i > from ? 1 : 0);
    return size;
  };
  std::size_t last = lines.size();
  while (last > 0 && blank(last - 1)) --last;
  std::size_t first = lines.size();
  for (int found = 0; first > 0 && found < 2;) {
    --first;
    if (!blank(first)) ++found;
  }
  if (last > 0 && tail_size(first) > kLongestTail) first = last - 1;
  if (tail_size(first) > kLongestTail) {
    return TextEnd{.head = std::string(text), .tail = {}, .blank_lines = 0, .paragraph = {}};
  }
  // The paragraph the closing ends, or, when the closing starts one of its
  // own, the paragraph before it.
  std::size_t from = first;
  while (from > 0 && !blank(from - 1)) --from;
  if (from == first) {
    std::size_t above = from;
    while (above > 0 && blank(above - 1)) --above;
    while (above > 0 && !blank(above - 1)) --above;
    if (above < from && !blank(above)) from = above;
  }
  if (tail_size(from) <= kLongestTail) {
    first = from;
  } else if (from < first && blank(first - 1)) {
    // The closing is a paragraph of its own under a long one.
    TextEnd out;
    std::size_t end = from;
    while (end < first && !blank(end)) ++end;
    out.blank_lines = static_cast<int>(first - end);
    const auto join = [&](std::size_t a, std::size_t b) {
      std::string joined;
      for (std::size_t i = a; i < b; ++i) {
        if (i > a) joined += '\n';
        joined += lines[i];
      }
      return joined;
    };
    out.head = join(0, from);
    out.paragraph = join(from, end);
    out.tail = join(first, lines.size());
    return out;
  }

  TextEnd out;
  std::size_t head_end = first;
  while (head_end > 0 && blank(head_end - 1)) {
    --head_end;
    ++out.blank_lines;
  }
  if (head_end == 0) out.blank_lines = 0;
  for (std::size_t i = 0; i < head_end; ++i) {
    if (i > 0) out.head += '\n';
    out.head += lines[i];
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out.tail += '\n';
    out.tail += lines[i];
  }
  return out;
}

// The markup the page sets for `text` in `block`, as the text's own.
std::string text_content(PageWriter& writer, const Block& block, std::optional<std::string> text) {
  DocumentView view = writer.view;
  if (std::optional<std::string>* const slot = parted_text(view, block.kind)) {
    *slot = std::move(text);
  }
  return content_on_page(view, writer.tokens, block, writer.marks);
}

// Where a paragraph may be cut between two of its lines: a space between
// two words that the paragraph's markup keeps as a plain space, with the
// words before it set as the paragraph sets them, so that a run held on
// one line (a phone number, an amount with its currency) is never cut, and
// after which no more than the longest tail remains.
std::vector<std::size_t> cut_points(std::string_view paragraph) {
  const auto literal = [rtl =
                            first_strong_direction(paragraph) == Dir::rtl](std::string_view text) {
    std::string out;
    if (rtl) {
      append_rtl_text_literal(out, text);
    } else {
      append_ltr_text_literal(out, text);
    }
    return out;
  };
  const std::string whole = literal(paragraph);
  std::vector<std::size_t> points;
  for (std::size_t b = 1; b + 1 < paragraph.size(); ++b) {
    if (paragraph[b] != ' ' || std::isspace(static_cast<unsigned char>(paragraph[b - 1])) != 0 ||
        std::isspace(static_cast<unsigned char>(paragraph[b + 1])) != 0) {
      continue;
    }
    if (code_points(paragraph.substr(b + 1)) > kLongestTail) continue;
    // The words before the cut as one string literal, still open.
    std::string before = literal(paragraph.substr(0, b));
    if (before.ends_with("\";")) before.resize(before.size() - 2);
    if (before.size() < whole.size() && whole.compare(0, before.size(), before) == 0 &&
        whole[before.size()] == ' ') {
      points.push_back(b);
    }
  }
  return points;
}

// A long last paragraph parted as the engine breaks it: its lines are set
// first-fit (the text is not justified), so the words before any cut break
// at the same line ends as the whole paragraph does. The engine measures
// the paragraph and its beginnings at the block's width, and the longest
// beginning that ends two lines short of the paragraph's end stays in the
// flow; the rest goes with the closing. Where no cut is found the whole
// paragraph goes with it. Both parts pick the same cut, so the paragraph
// reads whole and in order.
struct ParagraphCut {
  std::string head;  // what the head adds after the text before the paragraph
  std::string tail;  // the tail in full
};

ParagraphCut cut_paragraph(PageWriter& writer, const Block& block, const TextEnd& end,
                           bool heading_first) {
  Block plain = block;
  plain.props.labels["heading"] = "";
  const Block& first = heading_first ? block : plain;
  const std::string gap(static_cast<std::size_t>(end.blank_lines) + 1, '\n');
  const std::string& paragraph = end.paragraph;
  std::string heads = "(none";
  std::string tails = "(" + writer.bind(text_content(writer, first, paragraph + gap + end.tail));
  for (const std::size_t b : cut_points(paragraph)) {
    heads += ", " + writer.bind(text_content(writer, first, paragraph.substr(0, b)));
    tails +=
        ", " + writer.bind(text_content(writer, plain, paragraph.substr(b + 1) + gap + end.tail));
  }
  heads += ",)";
  tails += ",)";
  const std::size_t word = paragraph.find_first_of(" \n");
  const std::string one = paragraph.substr(0, word);
  const std::string cut = "qv-cut" + std::to_string(writer.probes);
  const auto height = [&](const std::string& name) {
    std::string out;
    append_measured_height(out, name, block.w);
    return out;
  };
  writer.lets +=
      "#let " + cut +
      " = () => {\n  let one = " + height(writer.bind(text_content(writer, plain, one))) +
      "\n  let pitch = " + height(writer.bind(text_content(writer, plain, one + "\n" + one))) +
      " - one\n  if pitch <= 0pt { return 0 }\n  let lines(c) = calc.round((" + height("c") +
      " - one) / pitch) + 1\n  let n = lines(" +
      writer.bind(text_content(writer, plain, paragraph)) + ")\n  let heads = " + heads +
      "\n  let low = 0\n  let high = heads.len()\n"
      "  while high - low > 1 {\n    let mid = calc.quo(low + high, 2)\n"
      "    if lines(heads.at(mid)) <= n - 2 { low = mid } else { high = mid }\n  }\n  low\n}\n";
  return ParagraphCut{.head = "#context " + heads + ".at(" + cut + "())\n",
                      .tail = "#context " + tails + ".at(" + cut + "())\n"};
}

// A text with what closes it under it (a letter's signature and stamp):
// the text runs on over as many pages as it needs, and its last two lines,
// the space the layout leaves under the text (as far as the page has room)
// and the closing rows form one block that is never parted. The close thus
// stands on the page where the text ends, and starts a new page only when
// that page has no room for it, then with the text's last lines.
void append_text_closed_by_foot(std::string& out, PageWriter& writer, const Block& block,
                                const std::vector<FootRow>& rows, double left) {
  writer.text_end_written = true;
  DocumentView head_view = writer.view;
  DocumentView tail_view = writer.view;
  std::optional<std::string>* const head_text = parted_text(head_view, block.kind);
  std::optional<std::string>* const tail_text = parted_text(tail_view, block.kind);
  const std::optional<std::string> text = head_text ? *head_text : std::nullopt;
  // Two-language notes stand in a grid of their own and are not parted.
  TextEnd end;
  if (markup_language_pair() == nullptr && text) {
    end = split_text_end(*text);
  } else {
    end.head = text.value_or(std::string());
  }
  const bool has_heading = !lookup_markup_label(block.kind, "heading", block.props.labels).empty();
  Block tail_block = block;
  if (!end.head.empty() || !has_heading) {
    tail_block.props.labels["heading"] = "";
  }
  if (head_text != nullptr) {
    *head_text = end.head.empty() ? std::nullopt : std::optional<std::string>(end.head);
    *tail_text = end.tail.empty() ? std::nullopt : std::optional<std::string>(end.tail);
  }

  Block head_block = block;
  if (end.head.empty() && has_heading && !end.tail.empty()) head_block.props.labels["heading"] = "";
  std::string head = content_on_page(head_view, writer.tokens, head_block, writer.marks);
  std::string tail = end.tail.empty()
                         ? std::string()
                         : content_on_page(tail_view, writer.tokens, tail_block, writer.marks);
  if (!end.paragraph.empty()) {
    ParagraphCut cut = cut_paragraph(writer, block, end, end.head.empty() && has_heading);
    head += cut.head;
    tail = std::move(cut.tail);
  }
  const std::string& head_name = writer.bind(head);

  const double dx = block.x - left;
  const bool shifted = std::abs(dx) > 0.001;
  const auto open_column = [&] {
    if (shifted) {
      out += "#pad(left: ";
      append_pt(out, dx);
      out += ")[";
    }
  };
  const auto close_column = [&] {
    if (shifted) out += "]";
  };

  // The probe reads a measurement, which needs a context.
  out += "#context [\n";
  open_column();
  out += "#block(width: ";
  append_pt(out, block.w);
  out += ", breakable: true, below: 0pt)[\n";
  append_probe_in_context(out, head_name, block.w, block.id, writer.probes++);
  out += head;
  out += "]";
  close_column();
  out += "\n]\n#metadata(none) <qv-text-end>\n";

  // As far from the head as the lines of one paragraph, and the empty
  // lines between them.
  const double size = block.props.size_pt.value_or(11);
  // A parted paragraph's empty lines stand in its tail.
  const double above = (end.head.empty() && end.paragraph.empty() ? 0 : 0.15 * size) +
                       (end.paragraph.empty() ? end.blank_lines * (1.362 + 0.15) * size : 0);
  out += "#block(breakable: false, width: 100%, above: ";
  append_pt(out, above);
  out += ", below: 0pt)[\n#set block(spacing: 0pt)\n#set par(spacing: 0pt)\n";
  std::string tail_name;
  if (!tail.empty()) {
    tail_name = writer.bind(tail);
    open_column();
    out += "#block(width: ";
    append_pt(out, block.w);
    out += ")[\n";
    out += tail;
    out += "]";
    close_column();
    out += '\n';
  }
  // The room is read from where the text before this block ends, not from
  // where the block stands: a block carried onto the next page keeps no
  // space, so that it comes back to the text's page whenever it fits there.
  out += "#context {\n  let tail = ";
  if (tail_name.empty()) {
    out += "0pt";
  } else {
    append_measured_height(out, tail_name, block.w);
  }
  out += "\n  let rest = ";
  append_pt(out, block.h - above);
  out += " - ";
  append_measured_height(out, head_name, block.w);
  out += " - tail\n  let end = locate(<qv-text-end>)\n  let room = ";
  append_pt(out, writer.flow_bottom - foot_extent(rows, block.y + block.h) - above);
  out +=
      " - end.position().y - tail - 1pt\n"
      "  if end.page() == here().page() { v(calc.max(0pt, calc.min(rest, room))) }\n}\n";
  append_foot(out, writer, rows, block.y + block.h, left);
  out += "]\n";
}

// ---- What stands with the last lines ----------------------------------------

// The lines a text takes when set `width_pt` wide at `size_pt`, word by word
// as the engine breaks them, from the fonts' advances (the run measure): a
// word wider than the line takes as many lines as it is wide. The words are
// given a little more room than the measure says, so that a line the engine
// fills to its edge is never counted short.
double estimated_lines(std::string_view text, double width_pt, double size_pt, RunWeight weight) {
  const RunMeasure& measure = RunMeasure::builtin();
  const double width = width_pt / (size_pt * 1.03);  // in em, the words a little wider
  if (!(width > 0)) return 0;
  const double space = measure.advance_em(U' ', weight);
  double lines = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    double used = 0;
    double count = 1;
    for (std::size_t w = 0; w < line.size();) {
      const std::size_t stop = std::min(line.find(' ', w), line.size());
      const double word = measure.width_em(line.substr(w, stop - w), weight);
      if (word > width) {
        const double parts = std::ceil(word / width);
        count += (used > 0 ? parts : parts - 1);
        used = word - (parts - 1) * width;
      } else if (used > 0 && used + space + word > width) {
        ++count;
        used = word;
      } else {
        used += (used > 0 ? space : 0) + word;
      }
      w = stop + 1;
    }
    lines += count;
    start = end + 1;
  }
  return lines;
}

double text_height(double lines, double size_pt) {
  return lines > 0 ? lines * size_pt * kLinePitchEm - size_pt * kLeadingEm : 0;
}

// How tall a block stands in the flow, at least its box: free text (notes,
// the payment note) wrapped at its width under its caption, a totals block
// by its rows and a tax summary by its rates; any other block its box. A
// second language puts each text in a column of half the width.
double estimated_height(const Block& block, const DocumentView& view) {
  const double size = block.props.size_pt.value_or(11);
  const RunWeight weight = block.props.bold == true ? RunWeight::bold : RunWeight::regular;
  const LanguagePair* pair = markup_language_pair();
  const double width = pair != nullptr ? block.w / 2 - 10 : block.w;
  double content = 0;
  switch (block.kind) {
    case BlockKind::notes:
    case BlockKind::payment_note: {
      std::optional<std::string> text = block.kind == BlockKind::notes ? view.values.notes : view.issuer.payment_note;
      if (block.kind == BlockKind::payment_note && view.purpose != Purpose::sales) text.reset();
      const std::optional<std::string> second =
          second_text(pair, block.kind == BlockKind::notes ? "notes" : "payment_note");
      double lines = std::max(text ? estimated_lines(*text, width, size, weight) : 0,
                              second ? estimated_lines(*second, width, size, weight) : 0);
      if (lines > 0 && !lookup_markup_label(block.kind, "heading", block.props.labels).empty()) ++lines;
      content = text_height(lines, size);
      break;
    }
    case BlockKind::totals: {
      const std::vector<std::string> rows =
          totals_rows(block.props.rows ? *block.props.rows : std::vector<std::string>{}, view.totals.discount);
      content = static_cast<double>(rows.size()) * (size * kLineHeightEm + 6) + 1;
      break;
    }
    case BlockKind::tax_breakdown: {
      const double row = size * kLineHeightEm * (pair != nullptr ? 2 : 1) + 4;
      content = size * (kLineHeightEm + 1.5) + row * static_cast<double>(view.totals.breakdown.size() + 1);
      break;
    }
    default:
      break;
  }
  return std::max(block.h, content);
}

// How far a row of the foot reaches below its top as laid out.
double estimated_extent(const FootRow& row, const DocumentView& view) {
  double bottom = row.bottom;
  for (const Block* block : row.blocks) bottom = std::max(bottom, block->y + estimated_height(*block, view));
  return bottom - row.top;
}

// What follows the lines and stands on one page with their last rows (the
// table's close): the blocks anchored after the table, then the rows under
// it from the first on, as many as stand with the lines on a page of their
// own, under the repeated header, as far as the run measure tells. A row of
// free text too tall for that (a note of several pages) ends the close; it
// runs on after it, and what follows it with it.
struct Close {
  std::size_t rows = 0;  // of the foot rows, from the first
  bool any = false;      // whether anything stands in it
};

Close plan_close(const PagePlan& plan, const Layout& layout, const DocumentView& view,
                 const std::vector<FootRow>& rows, std::size_t kept) {
  Close close;
  const Block& table = *plan.table;
  const double table_size = table.props.size_pt.value_or(11);
  const double inset = table.props.row_inset_pt.value_or(0);
  const double header_row =
      table_size * kLineHeightEm * (markup_language_pair() != nullptr ? 2 : 1) + 2 * inset + 2;
  // The kept lines, their descriptions in a column of two fifths of the
  // table, narrower than any a table with prices leaves them.
  double lines_height = 0;
  for (std::size_t i = view.lines.size() - kept; i < view.lines.size(); ++i) {
    const double lines = estimated_lines(view.lines[i].line.description, table.w * 0.4, table_size,
                                         table.props.bold == true ? RunWeight::bold : RunWeight::regular);
    lines_height += text_height(std::max(lines, 1.0), table_size) + 2 * inset;
  }
  const double page_room = plan.page.h - plan.bottom_margin - not_below_zero(layout.header.h_pt);
  const double room = (page_room - header_row - lines_height - 1.2 * table_size) * 0.92 - 12;
  double used = 0;
  for (const Block* block : plan.after_table) {
    used = std::max(used, block->y + estimated_height(*block, view));
    close.any = true;
  }
  if (used > room) return close;
  double previous = table.y + table.h;
  for (const FootRow& row : rows) {
    const double next = used + not_below_zero(row.top - previous) + estimated_extent(row, view);
    if (next > room) break;
    used = next;
    previous = row.bottom;
    ++close.rows;
    close.any = true;
  }
  return close;
}

// On every page after the first, a line at the foot of an empty header band
// names the document and its customer, so that a loose page can be put back.
std::string continuation_line(const Layout& layout, const DocumentView& view, double left,
                              double content_w) {
  if (!layout.header.text.empty() || layout.header.h_pt < 24) return {};
  std::string line;
  if (view.values.number && !view.values.number->empty()) line = *view.values.number;
  const std::string_view name = trim_unicode_space(view.party.name);
  if (!name.empty()) line += line.empty() ? std::string(name) : " \u00b7 " + std::string(name);
  if (line.empty()) return {};
  const Dir dir = layout.dir;
  std::string out = "#if p > 1 [\n#place(top + left, dx: ";
  append_pt(out, left);
  out += ", dy: ";
  append_pt(out, layout.header.h_pt - 22);
  out += ")[#block(width: ";
  append_pt(out, content_w);
  out += ", height: 12pt, clip: true)[\n#set text(size: 8pt, fill: luma(90))\n#set align(";
  out += dir == Dir::rtl ? "left" : "right";
  out += ")\n#pdf.artifact[";
  append_free_text(out, line, dir);
  out += "]]]\n]\n";
  return out;
}

}  // namespace

std::string place_band_markup(const Band& band, const TokenContext& tokens, double y,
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
  // A running header or footer repeats on every page: a reader skips it.
  out += "#pdf.artifact[";
  append_band_pieces(out, resolve_tokens(band.text, tokens), marks);
  out += "]]]\n";
  return out;
}

std::string emit_repeating_blocks(const DocumentView& view, const std::vector<const Block*>& blocks,
                                  int& probe_counter, const MarkImages& marks) {
  std::string out;
  const TokenContext tokens = view_token_context(view);
  for (const Block* block : blocks) {
    const std::string content = content_on_page(view, tokens, *block, marks);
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
    append_on_its_pages(out, block->repeat, placed);
  }
  return out;
}

namespace {

// Issuer fields without a value, reported against the view as given.
std::vector<LayoutIssue> issuer_findings(const Layout& layout, const TokenContext& tokens,
                                         EmptyFieldCheck empty_fields) {
  std::vector<LayoutIssue> issues;
  for (const Block& block : layout.blocks) {
    if (block.hidden || block.kind != BlockKind::issuer || !block.props.fields) continue;
    for (const std::string& field : *block.props.fields) {
      if (empty_fields == EmptyFieldCheck::identity_fields && field != "legal_name" &&
          field != "address" && field != "tax_id") {
        continue;
      }
      const std::optional<std::string_view> value = field_value(tokens, BlockKind::issuer, field);
      if (!value || value->empty()) {
        issues.push_back({.code = LayoutIssueCode::empty_field, .block_id = block.id, .field = field});
      }
    }
  }
  return issues;
}

// A legal name that only repeats the display name printed elsewhere on the
// page is not printed a second time: the view without it, or nothing when
// the view prints as given.
std::optional<DocumentView> without_repeated_legal_name(const Layout& layout,
                                                        const DocumentView& view) {
  const auto& legal = view.issuer.legal_name;
  if (!legal || trim_unicode_space(*legal) != trim_unicode_space(view.issuer.display_name)) {
    return std::nullopt;
  }
  bool uses_display = false;
  bool uses_legal = false;
  for (const Block& block : layout.blocks) {
    if (block.hidden) continue;
    uses_display = uses_display || contains(block.props.text, "{{display_name}}");
    uses_legal = uses_legal || contains(block.props.text, "{{legal_name}}");
  }
  if (!uses_display || uses_legal) return std::nullopt;
  DocumentView folded = view;
  folded.issuer.legal_name.reset();
  return folded;
}

// The placed blocks by the layer they are written in, each in z order (as
// indexes into the plan's free blocks).
//
// The engine tags the page's content in the order it is written, the
// page's background and foreground after its flow. The blocks of the first
// page alone (title, issuer, meta, party) are therefore written at the
// start of the flow, in the layout's order, so that the tags read as the
// page does: them first, then the table or text and what follows it, then
// the footer. They stand clear of the flow, which they push down.
struct LayerOrder {
  std::vector<std::size_t> background;
  std::vector<std::size_t> first_page;
  std::vector<std::size_t> foreground;
};

LayerOrder order_layers(const PagePlan& plan, const Block* flow) {
  LayerOrder order;
  const Block* table = plan.table;
  for (std::size_t k = 0; k < plan.free_blocks.size(); ++k) {
    const Block* block = plan.free_blocks[k];
    if (flow != nullptr && block->repeat == Repeat::first) {
      order.first_page.push_back(k);
    } else {
      (table != nullptr && block->z < table->z ? order.background : order.foreground).push_back(k);
    }
  }
  const auto by_z = [&](std::size_t a, std::size_t b) {
    return plan.free_blocks[a]->z < plan.free_blocks[b]->z;
  };
  std::stable_sort(order.background.begin(), order.background.end(), by_z);
  std::stable_sort(order.first_page.begin(), order.first_page.end(), by_z);
  std::stable_sort(order.foreground.begin(), order.foreground.end(), by_z);
  return order;
}

// The header band with the continuation line under it, and the footer band
// with the check-code line, set between the line table's side margins.
struct Bands {
  std::string header;
  std::string footer;
  bool continued = false;  // the header carries the continuation line
  double content_w = 0;
};

Bands page_bands(const Layout& layout, const PagePlan& plan, const DocumentView& view,
                 const TokenContext& tokens, const MarkImages& marks, const PdfDocumentInfo& info) {
  const PageSize page = plan.page;
  const Block* table = plan.table;
  double left = 36;
  double right = 36;
  if (table != nullptr && table->w > 0) {
    left = not_below_zero(table->x);
    right = not_below_zero(page.w - (table->x + table->w));
  }
  Bands bands;
  bands.content_w = not_below_zero(page.w - left - right);
  bands.header = place_band_markup(layout.header, tokens, 0, page.w, left, right, marks);
  const std::string continuation =
      table != nullptr || plan.text != nullptr ? continuation_line(layout, view, left, bands.content_w)
                                               : std::string();
  bands.header += continuation;
  bands.continued = !continuation.empty();
  bands.footer = place_band_markup(layout.footer, tokens, page.h - layout.footer.h_pt, page.w, left,
                                   right, marks);
  bands.footer += check_code_line(layout, view, info, page.h, left, bands.content_w);
  return bands;
}

// The placed blocks written: the background and foreground layers, and the
// blocks of the first page alone, set at the flow's start with the flow's
// own start when what stands above it pushes it.
struct PlacedLayers {
  Layer back;
  Layer front;
  std::string first;       // the first page's blocks, in a context of their own
  std::string flow_start;  // the flow's start, when `first` has not taken it
};

PlacedLayers place_layers(PageWriter& writer, const Layout& layout, const PagePlan& plan,
                          const Geometry& geometry, const std::vector<std::string>& contents,
                          const std::string& geo, const Block* flow) {
  const LayerOrder order = order_layers(plan, flow);
  PlacedLayers layers;
  layers.back = emit_layer(writer, plan, geometry, contents, order.background);
  // The flow starts where the layout puts it, moved down as far as what
  // stands above it grew. With blocks of the first page alone, that is read
  // in their context, which has measured the geometry already; the engine
  // would measure it again in a context of the flow's own.
  const bool pushed = !geometry.flow_pushers.empty();
  const bool alone = order.first_page.empty();
  if (flow != nullptr) {
    layers.flow_start = pushed && alone ? "#context v(" : "#v(";
    append_pt(layers.flow_start, not_below_zero(flow->y - layout.header.h_pt));
    if (pushed) layers.flow_start += alone ? " + qv-geo().t" : " + geo.t";
    layers.flow_start += ")\n";
  }
  if (!alone) {
    std::string& first = layers.first;
    first = "#context [\n";
    if (!geo.empty()) first += "#let geo = qv-geo()\n";
    first += emit_layer(writer, plan, geometry, contents, order.first_page,
                        FlowOrigin{.x = not_below_zero(flow->x),
                                   .y = not_below_zero(layout.header.h_pt)})
                 .markup;
    if (pushed) {
      first += layers.flow_start;
      layers.flow_start.clear();
    }
    first += "]\n";
  }
  layers.front = emit_layer(writer, plan, geometry, contents, order.foreground);
  return layers;
}

// The close of the table (the blocks anchored after it, then the rows under
// it that stand with its last lines).
std::string close_markup(PageWriter& writer, const PagePlan& plan, const std::vector<FootRow>& rows,
                         CloseFit fit) {
  std::string close;
  if (!plan.after_table.empty()) {
    append_group(close, writer, plan.after_table, 0, 0, GroupKind::after_table, Sticky::no, fit);
  }
  append_foot(close, writer, rows, plan.table->y + plan.table->h, plan.table->x, fit);
  return close;
}

// More lines than this do not stand on one page at the sizes tables are set
// in; a longer table is not measured whole for a close that could not help.
constexpr std::size_t kMostLinesOnOnePage = 40;

// A short document whose table and close, as laid out, would run past the
// page's foot, while with its close drawn together they stand on that page,
// takes the compact close: a third of a page left white and two lines
// carried over with the totals read as careless. Both are measured whole
// from where the table starts, which neither choice moves.
void append_table_fitting_page(std::string& out, const std::string& laid_out,
                               const std::string& compacted, double width, double bottom) {
  out += "#context {\n  let laid-out = [\n";
  out += laid_out;
  out += "]\n  let compacted = [\n";
  out += compacted;
  out += "]\n  let room = ";
  append_pt(out, bottom);
  out += " - here().position().y\n  let tall(c) = measure(block(width: ";
  append_pt(out, width);
  out += ", c)).height\n  if tall(laid-out) > room and tall(compacted) <= room { compacted } else { laid-out }\n}\n";
  // The table's text rules hold on for what follows it, as they do where
  // the table is written bare; in the context they end with it.
  std::size_t rules_end = laid_out.find("#table(");
  if (const std::size_t whole = laid_out.find(kUnbreakableTable); whole < rules_end) rules_end = whole;
  out += std::string_view(laid_out).substr(0, rules_end);
}

// The line table and what follows it. What follows the lines (the totals,
// the payment note and notes, a signature) is set as the table's last row,
// which stands on the page with the table's last lines: no page starts with
// it alone, nor with the totals and no line above them.
void append_table_and_foot(std::string& body, PageWriter& writer, const Layout& layout,
                           const PagePlan& plan, const std::vector<FootRow>& rows) {
  const Block& table = *plan.table;
  const DocumentView& view = writer.view;
  append_line_table_probe(body, table, writer.probes++);
  const PriceColumns prices = layout.hide.prices ? PriceColumns::Hidden : PriceColumns::Shown;
  const double table_end = table.y + table.h;
  const std::size_t kept = lines_kept_with_close(view);
  const Close close_plan = kept > 0 ? plan_close(plan, layout, view, rows, kept) : Close{};
  if (!close_plan.any) {
    append_line_table_markup(body, table, layout.dir, view, prices);
    if (!plan.after_table.empty()) {
      append_group(body, writer, plan.after_table, 0, 0, GroupKind::after_table,
                   !rows.empty() && closes(rows.front()) ? Sticky::yes : Sticky::no);
    }
    append_foot(body, writer, rows, table_end, table.x);
    return;
  }
  const auto split = rows.begin() + static_cast<std::ptrdiff_t>(close_plan.rows);
  const std::vector<FootRow> close_rows(rows.begin(), split);
  const int probes = writer.probes;
  const bool text_end = writer.text_end_written;
  const std::string close = close_markup(writer, plan, close_rows, CloseFit::as_laid_out);
  const TableClose table_close{.markup = close, .rows = kept};
  std::string laid_out;
  if (!append_line_table_markup(laid_out, table, layout.dir, view, prices, &table_close)) {
    body += laid_out;
    body += close;
  } else if (view.lines.size() > kMostLinesOnOnePage) {
    body += laid_out;
  } else {
    // The compact close is written as a twin of the other and only one of
    // them is drawn, so both carry the same probes.
    const int probes_after = writer.probes;
    writer.probes = probes;
    writer.text_end_written = text_end;
    const std::string compact = close_markup(writer, plan, close_rows, CloseFit::compact);
    writer.probes = probes_after;
    const TableClose compact_close{.markup = compact, .rows = kept};
    std::string compacted;
    append_line_table_markup(compacted, table, layout.dir, view, prices, &compact_close);
    append_table_fitting_page(body, laid_out, compacted, table.w, writer.flow_bottom);
  }
  append_foot(body, writer, std::vector<FootRow>(split, rows.end()),
              close_plan.rows > 0 ? rows[close_plan.rows - 1].bottom : table_end, table.x);
}

// The page's margins: the flow's box, or none without a flow.
std::string page_margin(const Layout& layout, const PagePlan& plan, const Block* flow) {
  if (flow == nullptr) return "0pt";
  std::string margin = "(top: ";
  append_pt(margin, not_below_zero(layout.header.h_pt));
  margin += ", bottom: ";
  append_pt(margin, plan.bottom_margin);
  margin += ", left: ";
  append_pt(margin, not_below_zero(flow->x));
  margin += ", right: ";
  append_pt(margin, not_below_zero(plan.page.w - (flow->x + flow->w)));
  margin += ')';
  return margin;
}

// The flowing content: the first page's blocks, the flow's start, then the
// line table and what follows it, or the text and the foot that closes it.
std::string page_body(PageWriter& writer, const Layout& layout, const PagePlan& plan,
                      const Block* flow, const PlacedLayers& layers, std::size_t setup_size) {
  if (flow == nullptr) return "#box(width: 0pt, height: 0pt)\n";
  std::string body;
  // Room for the page's set-up too, which goes in front of the body.
  body.reserve(4096 + setup_size + layers.first.size() + writer.view.lines.size() * 400);
  body += layers.first;
  writer.flow_bottom = plan.page.h - plan.bottom_margin;
  const std::vector<FootRow> rows = foot_rows(plan.foot, writer);
  body += layers.flow_start;
  if (plan.table != nullptr) {
    append_table_and_foot(body, writer, layout, plan, rows);
  } else if (rows.empty()) {
    append_breaking_text(body, writer, *flow, flow->x, 0);
  } else {
    append_text_closed_by_foot(body, writer, *flow, rows, flow->x);
  }
  // Placed, so that it takes no line: a line of its own would start a
  // page with nothing on it after a flow that ends near the foot.
  body += "#place(box(width: 0pt, height: 0pt))\n";
  return body;
}

// What a layer's context binds for it: only what it reads, since each page's
// background and foreground is a context of its own, in which the geometry
// would be measured anew.
std::string layer_lets(const Layer& layer, bool page_number) {
  std::string lets;
  if (page_number || layer.page) lets += "    #let p = counter(page).get().first()\n";
  if (layer.last_page) lets += "    #let last = counter(page).final().first()\n";
  if (layer.geometry) lets += "    #let geo = qv-geo()\n";
  return lets;
}

// What goes before the body: the text and paragraph rules, the functions and
// contents the page binds, the geometry, and the page with its bands and
// layers.
//
// Only the built-in fonts may print: without fallback the engine's own
// fonts never stand in, and a character none of ours covers stays missing
// (and is reported) instead of printing in a font we do not ship.
// Every line is as tall as a line of Noto Sans (its ascender 1.069 em and
// descender 0.293 em) whatever its script: the Arabic font's own edges
// (1.374 and 0.738 em) would space Arabic lines half as far again apart as
// Latin ones in the same block.
std::string page_setup(const PageWriter& writer, bool long_runs_used, const std::string& geo,
                       const PageSize& page, const std::string& margin, const Bands& bands,
                       const PlacedLayers& layers) {
  std::string out;
  out.reserve(writer.lets.size() + geo.size() + bands.header.size() + bands.footer.size() +
              layers.back.markup.size() + layers.front.markup.size() + 1024);
  out +=
      "#set text(top-edge: 1.069em, bottom-edge: -0.293em, font: (\"Noto Sans\", "
      "\"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), fallback: false)\n#set par(leading: 0.15em)\n";
  if (long_runs_used) out += kLongRunFunctions;
  out += writer.lets;
  out += geo;
  out += "#set page(\n  width: ";
  append_pt(out, page.w);
  out += ", height: ";
  append_pt(out, page.h);
  out += ", margin: ";
  out += margin;
  out += ",\n  background: context [\n";
  out += layer_lets(layers.back, bands.continued);
  out += bands.header;
  out += layers.back.markup;
  out += "  ],\n  foreground: context [\n";
  out += layer_lets(layers.front, false);
  out += bands.footer;
  out += layers.front.markup;
  out += "  ],\n)\n";
  return out;
}

}  // namespace

PageMarkup generate_page_markup(const Layout& layout, const DocumentView& original_view,
                                const MarkImages& marks, const PdfDocumentInfo& info,
                                EmptyFieldCheck empty_fields) {
  PageMarkup result;
  const LongRunRules long_runs;
  const SubjectScope subject(layout);
  const TokenContext original_context = view_token_context(original_view);
  result.issues = issuer_findings(layout, original_context, empty_fields);
  const std::optional<DocumentView> folded = without_repeated_legal_name(layout, original_view);
  const DocumentView& view = folded ? *folded : original_view;
  std::optional<TokenContext> folded_context;
  if (folded) folded_context = view_token_context(*folded);
  const TokenContext& tokens = folded ? *folded_context : original_context;

  const PagePlan plan = plan_page(layout);
  if (plan.table != nullptr && view.lines.empty()) {
    result.issues.push_back({.code = LayoutIssueCode::zero_lines});
  }
  PageWriter writer{.view = view, .tokens = tokens, .marks = marks, .probes = 0, .lets = {}, .names = {}, .flow_bottom = 0, .text_end_written = false};
  const Geometry geometry = plan_geometry(plan);
  std::vector<std::string> contents;
  contents.reserve(plan.free_blocks.size());
  for (const Block* block : plan.free_blocks) {
    contents.push_back(content_on_page(view, tokens, *block, marks));
  }
  const std::string geo = geometry_function(writer, plan, geometry, contents);
  const Block* flow = plan.table != nullptr ? plan.table : plan.text;
  const Bands bands = page_bands(layout, plan, view, tokens, marks, info);
  const PlacedLayers layers = place_layers(writer, layout, plan, geometry, contents, geo, flow);

  // The body, the largest part by far, is written first (writing it
  // gathers the lets); what goes before it is put in front of it in place
  // rather than the body copied after it.
  std::string body =
      page_body(writer, layout, plan, flow, layers,
                geo.size() + bands.header.size() + bands.footer.size() +
                    layers.back.markup.size() + layers.front.markup.size());
  body.insert(0, page_setup(writer, long_runs.used(), geo, plan.page, page_margin(layout, plan, flow),
                            bands, layers));
  result.markup = std::move(body);
  return result;
}

BlockHeight block_height_rule(const Layout& layout, const Block& block) {
  const PagePlan plan = plan_page(layout);
  if (&block == plan.text || block.anchor == Anchor::after_table ||
      std::find(plan.foot.begin(), plan.foot.end(), &block) != plan.foot.end()) {
    return BlockHeight::flows;
  }
  return grows(block.kind) ? BlockHeight::grows : BlockHeight::box;
}

double page_text_bottom(const Layout& layout) { return plan_page(layout).text_bottom; }

double page_height(const Layout& layout) { return page_size(layout.paper).h; }

}  // namespace quorvane
