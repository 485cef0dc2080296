// Fit warnings and block rectangles read back from really compiled pages.
#include "render/fit.h"

#include <gtest/gtest.h>

#include <map>

#include <limits>

#include "model/builtin_layouts.h"
#include "render/fonts.h"
#include "render/markup_fixtures.h"
#include "render/markup_typeset.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

using testing::block;

Layout page_with(std::vector<Block> blocks) {
  Layout layout;
  layout.blocks = std::move(blocks);
  return layout;
}

Block text_block(std::string id, std::string text, double w, double h) {
  Block b = block(std::move(id), BlockKind::custom, 36, 100, w, h);
  b.props.text = std::move(text);
  b.props.size_pt = 10;
  return b;
}

struct Fit {
  std::vector<LayoutIssue> warnings;
  std::vector<BlockRect> rects;
};

Fit fit_of(const Layout& layout, const DocumentView& view = testing::small_view()) {
  Fit fit;
  auto doc = testing::compile_or_fail(
      generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
  if (!doc) return fit;
  auto warnings = collect_fit_warnings(*doc, layout);
  auto rects = collect_block_rects(*doc, layout);
  EXPECT_TRUE(warnings.has_value() && rects.has_value());
  if (warnings) fit.warnings = *warnings;
  if (rects) fit.rects = *rects;
  return fit;
}

std::vector<LayoutIssueCode> codes(const std::vector<LayoutIssue>& issues) {
  std::vector<LayoutIssueCode> out;
  for (const LayoutIssue& i : issues) out.push_back(i.code);
  return out;
}

// The rules on exact numbers: a margin of 0.5 pt, strict comparisons, no
// warning from a NaN, both warnings for one block with "overflow" first. A
// box of fixed content (an image) is held to its height; a text block grows
// and overflows only past the foot of the page.
TEST(FitRules, HalfAPointOfGraceAndNoWarningFromNaN) {
  Block tall = block("a", BlockKind::signature, 0, 0, 100, 100);
  Block text = block("g", BlockKind::custom, 0, 0, 100, 100);
  Block after = block("t", BlockKind::totals, 0, 0, 100, 50);
  after.anchor = Anchor::after_table;
  const Layout layout = page_with({tall, after, text});
  const double foot = page_text_bottom(layout);  // 841.89 less the 24 pt kept at the foot
  EXPECT_NEAR(foot, 817.89, 1e-9);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Codes = std::vector<LayoutIssueCode>;
  const LayoutIssueCode over = LayoutIssueCode::overflow;
  const LayoutIssueCode over_x = LayoutIssueCode::overflow_x;
  struct Case {
    const char* id;
    double natural_h;
    double natural_w;
    Codes codes;
    double y = 0;
  };
  const Case cases[] = {
      {"a", 100.5, 100.5, {}},
      {"a", 100.51, 10, {over}},
      {"a", 200, 101, {over, over_x}},
      {"a", nan, nan, {}},
      {"t", 300, 10, {}},
      {"t", 10, 120, {over_x}},
      {"A", 999, 999, {}},
      {"g", 600, 10, {}, 100},
      {"g", foot - 100 + 0.5, 10, {}, 100},
      {"g", foot - 100 + 0.51, 10, {over}, 100},
      {"g", 80, 10, {}, foot - 60},  // low on the page, but within its own box
      {"g", 120, 10, {over}, foot - 60},
      // Within its own box, but the box runs past the page's edge.
      {"g", 100.4, 10, {over}, foot - 60},
      {"a", 42, 10, {}, 800},
      {"a", 43, 10, {over}, 800},
  };
  for (const Case& c : cases) {
    const BlockMeasurement m{
        .id = c.id, .y = c.y, .natural_h = c.natural_h, .natural_w = c.natural_w, .page = 1};
    EXPECT_EQ(codes(size_warnings({m}, layout)), c.codes) << c.id << " " << c.natural_h;
  }
  const std::vector<LayoutIssue> past =
      size_warnings({{.id = "g", .y = 700, .natural_h = 200, .natural_w = 1, .page = 1}}, layout);
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0].needed_pt, 200);
  EXPECT_NEAR(*past[0].have_pt, foot - 700, 1e-9);
  EXPECT_EQ(fit_refusal(past),
            "refused: block g does not fit on the page: its content needs 200 pt and 118 pt are left");
  EXPECT_EQ(fit_refusal({{.code = LayoutIssueCode::overflow_x, .block_id = "g"}}), std::nullopt);
  const std::vector<LayoutIssue> both =
      size_warnings({{.id = "a", .natural_h = 100.51, .natural_w = 101, .page = 1}}, layout);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].block_id, "a");
  EXPECT_EQ(both[0].needed_pt, 100.51);
  EXPECT_EQ(both[0].have_pt, 100);
  EXPECT_EQ(both[1].needed_pt, 101);
  EXPECT_EQ(both[1].have_pt, 100);

  const std::vector<LayoutIssue> below =
      size_warnings({{.id = "a", .y = 800, .natural_h = 60, .natural_w = 1, .page = 1}}, layout);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0].needed_pt, 60);
  EXPECT_NEAR(*below[0].have_pt, 41.89, 1e-9);

  const std::vector<BlockRect> rects = block_rects(
      {{.id = "t", .x = 36, .y = 500, .natural_h = 300, .natural_w = 1, .page = 2}}, layout);
  EXPECT_EQ(
      rects,
      (std::vector<BlockRect>{
          {.block_id = "t", .x = 36, .y = 500, .w = 100, .h = 300, .natural_h = 300, .page = 2}}));
}

// A layout made for A4 and printed on Letter, 50 pt shorter: a text placed
// near the foot of the A4 page would print below the Letter page's edge,
// which stops the issue instead of losing its words.
TEST(Fit, AnA4BoxBelowALetterPagesEdgeDoesNotFit) {
  Block low = text_block("low", "Registered office: 12 Harbour Road, Bristol", 400, 30);
  low.y = 780;
  Layout layout = page_with({low});
  EXPECT_EQ(codes(fit_of(layout).warnings), std::vector<LayoutIssueCode>{});
  layout.paper = Paper::Letter;
  const std::vector<LayoutIssue> warnings = fit_of(layout).warnings;
  ASSERT_EQ(codes(warnings), std::vector<LayoutIssueCode>{LayoutIssueCode::overflow});
  EXPECT_EQ(warnings[0].block_id, "low");
  EXPECT_NEAR(*warnings[0].have_pt, 12, 0.5);
  EXPECT_NE(fit_refusal(warnings), std::nullopt);
}

TEST(Fit, ContentThatFitsGivesRectanglesAndNoWarning) {
  const Fit fit = fit_of(page_with({text_block("a", "Short text", 200, 40)}));
  EXPECT_TRUE(fit.warnings.empty());
  ASSERT_EQ(fit.rects.size(), 1u);
  const BlockRect& r = fit.rects[0];
  EXPECT_EQ(r.block_id, "a");
  EXPECT_EQ(r.page, 1u);
  EXPECT_NEAR(r.x, 36, 0.01);
  EXPECT_NEAR(r.y, 100, 0.01);
  EXPECT_EQ(r.w, 200);
  EXPECT_EQ(r.h, 40);
  EXPECT_GT(r.natural_h, 5);
  EXPECT_LT(r.natural_h, 20);
}

// A text block grows as far as the foot of the page; content that runs past
// it overflows, by what the foot leaves.
TEST(Fit, TallContentOverflowsAndAWideWordOverflowsSideways) {
  std::string tall;
  for (int i = 0; i < 12; ++i) tall += "line " + std::to_string(i) + "\n";
  Block low = text_block("tall", tall, 200, 30);
  low.y = 760;
  // A Latin word too wide for its block breaks at its edge instead of being
  // cut; an Arabic one, which the engine keeps joined, warns.
  Block broken = text_block("broken", "Supercalifragilisticexpialidocious", 60, 40);
  broken.x = 300;
  Block arabic = text_block(
      "wide", "\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A\u0627\u0644\u062C\u0627\u0645\u0639\u064A\u0629",
      60, 40);
  arabic.x = 400;
  const Fit fit = fit_of(page_with({low, broken, arabic}));
  ASSERT_EQ(codes(fit.warnings),
            (std::vector{LayoutIssueCode::overflow, LayoutIssueCode::overflow_x}));
  const LayoutIssue& over = fit.warnings[0];
  EXPECT_EQ(over.block_id, "tall");
  EXPECT_NEAR(*over.have_pt, 841.89 - 24 - 760, 0.01);
  EXPECT_GT(*over.needed_pt, 100);
  EXPECT_EQ(over.field, std::nullopt);
  EXPECT_EQ(over.message, std::nullopt);
  const LayoutIssue& wide = fit.warnings[1];
  EXPECT_EQ(wide.block_id, "wide");
  EXPECT_EQ(wide.have_pt, 60);
  EXPECT_GT(*wide.needed_pt, 60.5);
}

// Lines set in their own direction (Arabic text, or a Latin line in a
// right-to-left page) stand in blocks as wide as their box; their widest
// word is still measured, so an Arabic word too wide for its block warns
// (a Latin one breaks at the block's edge).
TEST(Fit, AWideWordOverflowsSidewaysInLinesOfTheirOwnDirection) {
  const std::string arabic_word =
      "\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A\u0627\u0644\u062C\u0627\u0645\u0639\u064A\u0629";
  struct Case {
    std::string name;
    std::string address;
  };
  const std::vector<Case> cases = {
      {.name = arabic_word, .address = "5 Side Road"},
      {.name = "Globex", .address = "\u0645\u0646 " + arabic_word},
  };
  for (const Case& c : cases) {
    DocumentView view = testing::small_view();
    view.party.name = c.name;
    view.party.address = c.address;
    Block party = block("to", BlockKind::party, 36, 100, 40, 200);
    party.props.fields = std::vector<std::string>{"name", "address"};
    const Fit narrow = fit_of(page_with({party}), view);
    ASSERT_EQ(codes(narrow.warnings), std::vector{LayoutIssueCode::overflow_x}) << c.name << " " << c.address;
    EXPECT_GT(*narrow.warnings[0].needed_pt, 40.5);
    party.w = 300;
    EXPECT_TRUE(fit_of(page_with({party}), view).warnings.empty());
  }
}

// Blocks after the table grow with their content: their height is no limit
// and their rectangle takes the measured height; a word wider than such a
// block still warns.
TEST(Fit, BlocksAfterTheTableGrowButStillWarnAboutWidth) {
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  Block note = block("after", BlockKind::custom, 0, 10, 40, 5);
  note.anchor = Anchor::after_table;
  note.props.text = "\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A\nsecond\nthird\nfourth";
  layout.blocks.push_back(note);
  const Fit fit = fit_of(layout);
  ASSERT_EQ(codes(fit.warnings), (std::vector{LayoutIssueCode::overflow_x}));
  EXPECT_EQ(fit.warnings[0].block_id, "after");
  bool found = false;
  for (const BlockRect& r : fit.rects) {
    if (r.block_id != "after") continue;
    found = true;
    EXPECT_GT(r.natural_h, 30);
    EXPECT_EQ(r.h, r.natural_h);
  }
  EXPECT_TRUE(found);
}

TEST(Fit, OneMissingGlyphsWarningForCharactersNoFontHas) {
  Layout layout = page_with({text_block("cjk", "漢字 and ☃", 200, 40)});
  layout.blocks.push_back(text_block("cjk2", "more 漢字", 200, 40));
  layout.blocks.back().y = 200;
  const Fit fit = fit_of(layout);
  ASSERT_EQ(codes(fit.warnings), (std::vector{LayoutIssueCode::missing_glyphs}));
  EXPECT_EQ(fit.warnings[0],
            (LayoutIssue{.code = LayoutIssueCode::missing_glyphs,
                         .message = "no built-in font has the character U+6F22 \u201c漢\u201d: the "
                                    "PDF is not archival"}));
}

// A block that needs more height than its box takes it and moves the blocks
// standing under it in its column down by as much; a block beside it stays.
TEST(Fit, AGrowingBlockMovesWhatStandsUnderIt) {
  std::string tall;
  for (int i = 0; i < 8; ++i) tall += "line " + std::to_string(i) + "\n";
  Block upper = text_block("upper", tall, 200, 30);
  Block under = text_block("under", "Under", 150, 20);
  under.y = 140;
  Block beside = text_block("beside", "Beside", 150, 20);
  beside.x = 300;
  beside.y = 140;
  const Fit fit = fit_of(page_with({upper, under, beside}));
  EXPECT_TRUE(fit.warnings.empty());
  std::map<std::string, BlockRect> by_id;
  for (const BlockRect& r : fit.rects) by_id[r.block_id] = r;
  ASSERT_EQ(by_id.size(), 3u);
  const double grown = by_id["upper"].natural_h - 30;
  EXPECT_GT(grown, 50);
  EXPECT_EQ(by_id["upper"].h, by_id["upper"].natural_h);
  EXPECT_NEAR(by_id["under"].y, 140 + grown, 0.01);
  EXPECT_NEAR(by_id["beside"].y, 140, 0.01);
}

// A payment note that follows the table keeps its box, so the notes after
// it stand at the layout's gap below that box; a payment note taller than
// its box runs on and the notes follow its text at the same gap. Its
// rectangle is its text's own height either way.
TEST(Fit, TextAfterTheTableKeepsItsBoxOrPushesWhatFollows) {
  struct Case {
    std::string name;
    int lines;
  };
  std::vector<double> gaps;
  for (const Case& c : {Case{"short", 1}, Case{"tall", 12}}) {
    SCOPED_TRACE(c.name);
    Block table = block("table", BlockKind::line_table, 36, 100, 500, 60);
    Block payment = block("payment", BlockKind::payment_note, 36, 180, 300, 60, 10, Repeat::last);
    Block notes = block("notes", BlockKind::notes, 36, 260, 300, 30, 10, Repeat::last);
    DocumentView view = testing::small_view();
    view.issuer.payment_note.reset();
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "Bank transfer line " + std::to_string(i) + "\n";
    view.issuer.payment_note = text;
    view.values.notes = "Thank you.";
    const Fit fit = fit_of(page_with({table, payment, notes}), view);
    EXPECT_TRUE(fit.warnings.empty());
    std::map<std::string, BlockRect> by_id;
    for (const BlockRect& r : fit.rects) by_id[r.block_id] = r;
    ASSERT_EQ(by_id.size(), 3u);
    const BlockRect& paid = by_id["payment"];
    EXPECT_GT(paid.h, 0);
    EXPECT_EQ(paid.h, paid.natural_h);
    EXPECT_EQ(paid.natural_h > 60, c.lines > 1);
    gaps.push_back(by_id["notes"].y - (paid.y + std::max(60.0, paid.natural_h)));
    EXPECT_GE(gaps.back(), 20);
  }
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_NEAR(gaps[0], gaps[1], 0.5);
}

// Direction marks that Arabic pages put before numbers have no glyph of
// their own and are no missing glyph.
TEST(Fit, InvisibleMarksAreNoMissingGlyph) {
  const FontBook& book = init_builtin_fonts().book;
  const auto page = [](std::string text) {
    PageFrame p;
    FrameItem item;
    item.kind = FrameItem::Kind::Text;
    item.text.text = std::move(text);
    p.frame.items.push_back(std::move(item));
    return std::vector<PageFrame>{std::move(p)};
  };
  EXPECT_FALSE(has_missing_glyphs(page("\u200E12345 شارع\u200F \u00AD\u200D\t\n"), book));
  EXPECT_TRUE(has_missing_glyphs(page("abc \u4E2D"), book));
}

TEST(Fit, BlocksAreFoundByTheFirstMatchingIdOnly) {
  Block first = text_block("same", "Fits", 200, 40);
  Block second = text_block("same", "Fits", 10, 2);
  second.y = 300;
  const Fit fit = fit_of(page_with({first, second}));
  // Both probes are measured against the first block: neither overflows.
  EXPECT_TRUE(fit.warnings.empty()) << fit.warnings.size();
  ASSERT_EQ(fit.rects.size(), 2u);
  EXPECT_EQ(fit.rects[1].w, 200);
  EXPECT_EQ(fit.rects[1].h, 40);
  EXPECT_NEAR(fit.rects[1].y, 300, 0.01);
}

TEST(Fit, ABlockOnEveryPageHasARectangleOnEachAndUnknownIdsAreIgnored) {
  DocumentView view = testing::small_view();
  view.lines.clear();
  for (int i = 0; i < 70; ++i) view.lines.push_back(testing::view_line("Row", 100, 10000, 100));
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  Block every = text_block("every", "On every page", 200, 20);
  every.y = 10;
  every.repeat = Repeat::every;
  layout.blocks.push_back(every);

  auto doc = testing::compile_or_fail(
      generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
  ASSERT_TRUE(doc.has_value());
  ASSERT_GE(doc->page_count(), 3u);
  auto rects = collect_block_rects(*doc, layout);
  ASSERT_TRUE(rects.has_value());
  std::vector<std::uint32_t> pages;
  for (const BlockRect& r : *rects) {
    if (r.block_id == "every") pages.push_back(r.page);
  }
  std::vector<std::uint32_t> all(doc->page_count());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i + 1);
  EXPECT_EQ(pages, all);

  // The same compiled pages read against a layout without those blocks.
  auto none = collect_block_rects(*doc, page_with({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto measurements = read_block_measurements(*doc);
  ASSERT_TRUE(measurements.has_value());
  EXPECT_EQ(measurements->size(), rects->size());
}

// The line table flows over pages and carries a probe of its own: one
// rectangle, on the page where it starts, where its box begins and of its
// box's size, whatever the page direction and however many pages it takes;
// it never warns, and its probe moves nothing that follows it in the flow.
TEST(Fit, TheLineTableHasItsBoxOnTheFirstPageAndNoWarning) {
  struct Case {
    std::string lang;
    int lines;
  };
  for (const Case& c : {Case{"en", 2}, Case{"en", 70}, Case{"ar", 2}, Case{"ar", 70}}) {
    SCOPED_TRACE(c.lang + " " + std::to_string(c.lines));
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, c.lang);
    layout.dir = c.lang == "ar" ? Dir::rtl : Dir::ltr;
    DocumentView view = testing::small_view();
    view.lines.clear();
    for (int i = 0; i < c.lines; ++i) view.lines.push_back(testing::view_line("Row", 100, 10000, 100));
    const Block* table = nullptr;
    for (const Block& b : layout.blocks) {
      if (b.kind == BlockKind::line_table) table = &b;
    }
    ASSERT_NE(table, nullptr);

    const std::string markup =
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup;
    auto doc = testing::compile_or_fail(markup);
    ASSERT_TRUE(doc.has_value());
    auto rects = collect_block_rects(*doc, layout);
    auto warnings = collect_fit_warnings(*doc, layout);
    ASSERT_TRUE(rects.has_value() && warnings.has_value());
    std::vector<BlockRect> of_table;
    for (const BlockRect& r : *rects) {
      if (r.block_id == table->id) of_table.push_back(r);
    }
    ASSERT_EQ(of_table.size(), 1u);
    EXPECT_EQ(of_table[0].page, 1u);
    EXPECT_NEAR(of_table[0].x, table->x, 0.01);
    EXPECT_NEAR(of_table[0].y, table->y, 0.01);
    EXPECT_EQ(of_table[0].w, table->w);
    EXPECT_EQ(of_table[0].h, table->h);
    for (const LayoutIssue& w : *warnings) EXPECT_NE(w.block_id, table->id);
    if (c.lines > 2) {
      EXPECT_GE(doc->page_count(), 3u);
    }

    // The same pages without the table's probe place every other block alike.
    const std::size_t probe = markup.find("#metadata((id: \"" + table->id + "\"");
    ASSERT_NE(probe, std::string::npos);
    std::string bare = markup;
    bare.erase(probe, markup.find('\n', probe) + 1 - probe);
    auto bare_doc = testing::compile_or_fail(bare);
    ASSERT_TRUE(bare_doc.has_value());
    EXPECT_EQ(bare_doc->page_count(), doc->page_count());
    auto bare_rects = collect_block_rects(*bare_doc, layout);
    ASSERT_TRUE(bare_rects.has_value());
    std::vector<BlockRect> others;
    for (const BlockRect& r : *rects) {
      if (r.block_id != table->id) others.push_back(r);
    }
    EXPECT_EQ(others, *bare_rects);
  }
}

TEST(Fit, PagesWithoutProbesHaveNoWarningsAndNoRectangles) {
  auto doc = testing::compile_or_fail(
      "#metadata((id: 5, natural_h: 1, natural_w: 1))\n"
      "#metadata((id: \"x\", natural_h: \"high\", natural_w: 1))\n"
      "#metadata(\"x\")\nPlain text.");
  ASSERT_TRUE(doc.has_value());
  const Layout layout = page_with({block("x", BlockKind::custom)});
  auto m = read_block_measurements(*doc);
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->empty());
  auto w = collect_fit_warnings(*doc, layout);
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(w->empty());
}

}  // namespace
}  // namespace quorvane
