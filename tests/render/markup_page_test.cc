// The page frame, bands, the check-code line, block layers, the flow, and the
// document entry around them.
#include <gtest/gtest.h>

#include "model/builtin_layouts.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/typst_src/document.h"
#include "render/typst_src/page.h"
#include "render/typst_src/text.h"

namespace quorvane {
namespace {

using testing::block;
using testing::contains;
using testing::literal;
using testing::small_view;

const MarkImages kNoImages{.no_placeholders = true};

Layout one_table_layout() {
  Layout layout;
  Block table = block("t", BlockKind::line_table, 36, 200, 523, 500, 5, Repeat::every);
  layout.blocks.push_back(table);
  return layout;
}

std::string page_of(const Layout& layout, const DocumentView& view = small_view(),
                    const PdfDocumentInfo& info = {}) {
  return generate_page_markup(layout, view, kNoImages, info).markup;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

TEST(PageMarkup, FrameWithoutALineTable) {
  Layout layout;
  layout.paper = Paper::Letter;
  layout.blocks.push_back(block("a", BlockKind::spacer));
  Block after = block("after", BlockKind::spacer);
  after.anchor = Anchor::after_table;
  layout.blocks.push_back(after);
  EXPECT_EQ(
      page_of(layout),
      "#set text(top-edge: 1.069em, bottom-edge: -0.293em, font: (\"Noto Sans\", "
      "\"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), fallback: false)\n"
      "#set par(leading: 0.15em)\n"
      "#let qv-c0 = [\n"
      "]\n"
      "#set page(\n"
      "  width: 612pt, height: 792pt, margin: 0pt,\n"
      "  background: context [\n"
      "  ],\n"
      "  foreground: context [\n"
      "    #let p = counter(page).get().first()\n"
      "#if p == 1 [\n"
      "#place(top + left, dx: 36pt, dy: 36pt)[#block(width: 200pt, height: 40pt, clip: true)[\n"
      "#metadata((id: \"a\", natural_h: (measure(qv-c0, width: 200pt).height / 1pt), "
      "natural_w: (measure([\n"
      "#show block: it => if it.width == 100% { [#it.body#linebreak()] } else { it }\n"
      "#show box: it => [#it#linebreak()]\n"
      "#show text: it => if it.text.contains(\" \") { it.text.split(\" \").map(w => "
      "[#w#linebreak()]).join() } else { it }\n"
      "#qv-c0], width: auto).width / 1pt))) <r0>\n"
      "]]\n"
      "]\n"
      "  ],\n"
      ")\n"
      "#box(width: 0pt, height: 0pt)\n");
}

TEST(PageMarkup, FlowWithTheTableAndTheBlocksAfterIt) {
  Layout layout = one_table_layout();
  layout.header.h_pt = 60;
  Block after = block("after", BlockKind::spacer, 10, 20, 100, 30);
  after.anchor = Anchor::after_table;
  Block after2 = block("after2", BlockKind::spacer, 0, 5, 100, 70);
  after2.anchor = Anchor::after_table;
  layout.blocks.push_back(after);
  layout.blocks.push_back(after2);
  const std::string page = page_of(layout);
  // Nothing stands under the table, so the flow runs down to the foot of the
  // page (24 pt without a footer band). 595.28 - 559 is not exactly 36.28 in
  // binary; the text reads back exactly.
  EXPECT_TRUE(contains(page,
                       "margin: (top: 60pt, bottom: 24pt, left: 36pt, right: "
                       "36.27999999999997pt),\n"))
      << page;
  // A block that stays in place under the table keeps the table's own foot.
  Layout kept = layout;
  kept.blocks.push_back(block("under", BlockKind::spacer, 36, 720, 100, 20, 10, Repeat::every));
  EXPECT_TRUE(contains(page_of(kept), "margin: (top: 60pt, bottom: 141.89pt,")) << page_of(kept);
  const std::string body = page.substr(page.find("  ],\n)\n") + 7);
  // The table's probe stands first in the table and gives its own box as its
  // size, since a table that flows over pages is not measured.
  EXPECT_TRUE(body.starts_with("#v(140pt)\n#metadata((id: \"t\", natural_h: 500pt / 1pt, "
                               "natural_w: 523pt / 1pt)) <r0>\n#context {\n  let laid-out = [\n"
                               "#show table.cell.where(y: 0)"))
      << body;
  // The blocks after the table stand in one group that never breaks, set as
  // the table's last row, which keeps them on the page of its last lines.
  EXPECT_TRUE(contains(body,
                       ", inset: (top: 1.2em, rest: 0pt), stroke: none)[\n"
                       "#block(breakable: false, width: 100%, height: 75pt)[\n"
                       "#place(top + left, dx: 10pt, dy: 20pt)[#block(width: 100pt)[\n"))
      << body;
  EXPECT_TRUE(contains(body, "#metadata((id: \"after\", natural_h:")) << body;
  EXPECT_TRUE(contains(body.substr(body.find("(id: \"after\"")), "<r1>")) << body;
  EXPECT_TRUE(contains(body, "]]\n]\n],\n)\n]\n]\n  let compacted = [\n")) << body;
  // Whichever is drawn, the table's rules still hold for what follows it.
  EXPECT_TRUE(body.ends_with("{ compacted } else { laid-out }\n}\n"
                             "#show table.cell.where(y: 0): set text(weight: \"bold\")\n"
                             "#place(box(width: 0pt, height: 0pt))\n"))
      << body;
}

// The close is written twice, as laid out and drawn together, and the page
// draws the second only where the first would leave the page: the second
// sets each growing block at its content's height and brings its rows
// within 12 pt of one another, never further apart than the layout has
// them, and both carry the same probes, since only one of them is drawn.
TEST(PageMarkup, TheCloseIsAlsoWrittenDrawnTogether) {
  Layout layout = one_table_layout();  // the table ends at 700
  Block totals = block("totals", BlockKind::totals, 300, 10, 200, 100);
  totals.anchor = Anchor::after_table;
  layout.blocks.push_back(totals);
  layout.blocks.push_back(block("pay", BlockKind::payment_note, 36, 730, 300, 40, 10, Repeat::last));
  layout.blocks.push_back(block("notes", BlockKind::notes, 36, 776, 500, 30, 10, Repeat::last));
  DocumentView view = small_view();
  view.values.notes = "Thank you.";
  const std::string page = page_of(layout, view);
  const std::size_t twin = page.find("  let compacted = [\n");
  ASSERT_NE(twin, std::string::npos) << page;
  const std::string laid_out = page.substr(0, twin);
  const std::string compacted = page.substr(twin);
  EXPECT_TRUE(contains(laid_out, "height: calc.max(110pt, 10pt + measure(")) << laid_out;
  EXPECT_TRUE(contains(laid_out, "#v(30pt)\n")) << laid_out;
  EXPECT_TRUE(contains(laid_out, "#v(6pt)\n")) << laid_out;
  EXPECT_TRUE(contains(compacted, "height: calc.max(0pt, 10pt + measure(")) << compacted;
  EXPECT_TRUE(contains(compacted, "#v(12pt)\n")) << compacted;
  EXPECT_TRUE(contains(compacted, "#v(6pt)\n")) << compacted;
  EXPECT_FALSE(contains(compacted, "#v(30pt)\n")) << compacted;
  for (const std::string_view probe : {"<r1>", "<r2>", "<r3>"}) {
    EXPECT_EQ(count(laid_out, probe), 1u) << probe;
    EXPECT_EQ(count(compacted, probe), 1u) << probe;
  }
  // Neither moves a block sideways nor changes its width.
  EXPECT_EQ(count(laid_out, "dx: 300pt"), count(compacted, "dx: 300pt"));
  EXPECT_EQ(count(laid_out, "#block(width: 200pt"), count(compacted, "#block(width: 200pt"));
}

TEST(PageMarkup, LayersByZAndProbesNumberedInDrawingOrder) {
  Layout layout = one_table_layout();  // table z 5
  layout.blocks.push_back(block("front-a", BlockKind::spacer, 0, 0, 10, 10, 5, Repeat::every));
  layout.blocks.push_back(block("back-b", BlockKind::spacer, 0, 0, 10, 10, 4, Repeat::every));
  layout.blocks.push_back(block("back-a", BlockKind::spacer, 0, 0, 10, 10, 1, Repeat::every));
  layout.blocks.push_back(block("front-b", BlockKind::spacer, 0, 0, 10, 10, 5, Repeat::last));
  Block hidden = block("hidden", BlockKind::spacer);
  hidden.hidden = true;
  layout.blocks.push_back(hidden);
  Block after = block("after", BlockKind::spacer);
  after.anchor = Anchor::after_table;
  layout.blocks.push_back(after);
  layout.blocks.push_back(block("t2", BlockKind::line_table));  // a second table is not drawn

  const std::string page = page_of(layout);
  const std::vector<std::string> order{"back-a\"", "back-b\"", "front-a\"", "front-b\"", "t\"",
                                       "after\""};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t at = page.find("#metadata((id: \"" + order[i], pos);
    ASSERT_NE(at, std::string::npos) << order[i];
    EXPECT_TRUE(contains(page.substr(at, 400), "<r" + std::to_string(i) + ">")) << order[i];
    pos = at;
  }
  EXPECT_LT(page.find("back-b"), page.find("  foreground: context"));
  EXPECT_GT(page.find("front-a"), page.find("  foreground: context"));
  EXPECT_TRUE(contains(page, "#if p == last [\n#place")) << page;
  EXPECT_FALSE(contains(page, "hidden"));
  EXPECT_FALSE(contains(page, "\"t2\""));
  // The table and its twin with the close drawn together, one of them drawn.
  EXPECT_EQ(count(page, "#table("), 2u);
}

// The page is tagged in the order its markup is written, its background and
// foreground after its flow: blocks of the first page alone are written at
// the start of the flow, at their place on the page, in the layout's order,
// so that they are read before the table.
TEST(PageMarkup, FirstPageBlocksOpenTheFlowInTheLayoutsOrder) {
  Layout layout = one_table_layout();  // table at x 36, z 5
  layout.header.h_pt = 20;
  layout.blocks.push_back(block("title", BlockKind::spacer, 300, 36, 10, 10, 10));
  layout.blocks.push_back(block("issuer", BlockKind::spacer, 36, 80, 10, 10, 10));
  layout.blocks.push_back(block("logo", BlockKind::spacer, 36, 36, 10, 10, 1));
  layout.blocks.push_back(block("every", BlockKind::spacer, 36, 36, 10, 10, 10, Repeat::every));
  const std::string page = page_of(layout);
  const std::size_t flow = page.find("  ],\n)\n");
  ASSERT_NE(flow, std::string::npos) << page;
  const std::size_t logo = page.find("\"logo\"");
  const std::size_t title = page.find("\"title\"");
  const std::size_t issuer = page.find("\"issuer\"");
  // Lower z first still: the logo under the title and issuer.
  EXPECT_LT(flow, logo);
  EXPECT_LT(logo, title);
  EXPECT_LT(title, issuer);
  EXPECT_LT(issuer, page.find("#table("));
  EXPECT_LT(page.find("\"every\""), flow);
  // At their place on the page, from the corner of the flow (36, 20).
  EXPECT_TRUE(contains(page, ")\n#context [\n#place(top + left, dx: 0pt, dy: 16pt)")) << page;
  EXPECT_TRUE(contains(page, "#place(top + left, dx: 264pt, dy: 16pt)")) << page;
  EXPECT_FALSE(contains(page, "#if p == 1 [")) << page;
}

TEST(PageMarkup, BandsAndTheirSideMargins) {
  Layout layout = one_table_layout();
  layout.blocks[0].x = 50;
  layout.blocks[0].w = 500;
  layout.header = Band{.h_pt = 40, .text = "{{display_name}}", .align = Align::right, .size_pt = 9};
  layout.footer = Band{.h_pt = 30, .text = "{{page}}", .align = Align::center, .size_pt = 8};
  std::string page = page_of(layout);
  EXPECT_TRUE(contains(page,
                       "#place(top + left, dx: 50pt, dy: 0pt)[#block(width: 500pt, height: 40pt, "
                       "clip: true)[\n#set text(size: 9pt)\n#set align(right + horizon)\n"
                       "#pdf.artifact[#\"Acme Trading\";]]]\n"))
      << page;
  EXPECT_TRUE(contains(page,
                       "#place(top + left, dx: 50pt, dy: 811.89pt)[#block(width: 500pt, height: "
                       "30pt, clip: true)[\n#set text(size: 8pt)\n#set align(center + horizon)\n"
                       "#pdf.artifact[#context counter(page).display();]]]\n"))
      << page;

  // A table without width keeps the bands at 36 pt from both edges.
  layout.blocks[0].w = 0;
  page = page_of(layout);
  EXPECT_TRUE(contains(page, "dx: 36pt, dy: 0pt)[#block(width: 523.28pt")) << page;
  EXPECT_TRUE(contains(page, "left: 50pt, right: 545.28pt)")) << page;

  layout.header.h_pt = 0;
  layout.footer.text = "";
  page = page_of(layout);
  EXPECT_FALSE(contains(page, "#place(top + left, dx: 36pt, dy: 0pt)")) << page;
  EXPECT_FALSE(contains(page, "811.89")) << page;
}

TEST(PageMarkup, CheckCodeLine) {
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  layout.footer.h_pt = 30;
  const PdfDocumentInfo info{.check_code = "ABCD-EFGH"};
  EXPECT_FALSE(contains(page_of(layout, small_view(), info), "ABCD-EFGH"));  // switched off
  layout.check_code = true;
  EXPECT_FALSE(contains(page_of(layout, small_view(), {}), "Check code"));  // no code

  std::string page = page_of(layout, small_view(), info);
  EXPECT_TRUE(contains(page,
                       "#place(top + left, dx: 36pt, dy: 817.89pt)[#block(width: 523pt, height: "
                       "10pt, clip: true)[\n#set text(size: 7pt)\n#set align(right + horizon)\n" +
                           literal("Check code ABCD-EFGH") + "]]\n"))
      << page;

  struct Side {
    Dir dir;
    Align footer;
    std::string_view word;
  };
  for (const Side& s :
       {Side{Dir::ltr, Align::right, "left"}, Side{Dir::ltr, Align::center, "right"},
        Side{Dir::ltr, Align::left, "right"}, Side{Dir::rtl, Align::center, "left"},
        Side{Dir::rtl, Align::right, "left"}, Side{Dir::rtl, Align::left, "right"}}) {
    layout.dir = s.dir;
    layout.footer.align = s.footer;
    page = page_of(layout, small_view(), info);
    EXPECT_TRUE(contains(page, "#set align(" + std::string(s.word) + " + horizon)\n" +
                                   literal("Check code ABCD-EFGH")))
        << s.word;
  }

  layout.dir = Dir::ltr;
  layout.check_code_confirm = true;
  layout.label_lang = "fr";
  const std::string french = generate_document_markup(layout, small_view(), kNoImages, info).markup;
  EXPECT_TRUE(
      contains(french, "dx: 36pt, dy: 805.89pt)[#block(width: 523pt, height: 22pt, clip: true)[\n"))
      << french;
  EXPECT_TRUE(contains(french, literal("Code de contrôle ABCD-EFGH"))) << french;
  EXPECT_TRUE(contains(french, "contactez billing@acme.example et")) << french;
  EXPECT_TRUE(contains(
      french, "let one = stack(dir: ltr, spacing: 6pt, c, k)\n  let al = right + bottom\n"));

  layout.label_lang = "ar";
  const std::string arabic = generate_document_markup(layout, small_view(), kNoImages, info).markup;
  EXPECT_TRUE(contains(arabic,
                       "#set text(size: 7pt, lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", "
                       "\"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"))\n"))
      << arabic;
}

TEST(PageMarkup, FindingsOfEmptyFieldsAndNoLines) {
  Layout layout = one_table_layout();
  Block issuer = block("i1", BlockKind::issuer);
  issuer.props.fields =
      std::vector<std::string>{"tax_id", "legal_name", "display_name", "website", "bogus"};
  layout.blocks.push_back(issuer);
  Block hidden = issuer;
  hidden.id = "i2";
  hidden.hidden = true;
  layout.blocks.push_back(hidden);
  DocumentView view = small_view();
  view.issuer.tax_id.reset();
  view.issuer.legal_name = "";
  view.lines.clear();
  const std::vector<LayoutIssue> issues = generate_page_markup(layout, view, kNoImages, {}).issues;
  const auto empty = [](std::string field) {
    return LayoutIssue{
        .code = LayoutIssueCode::empty_field, .block_id = "i1", .field = std::move(field)};
  };
  EXPECT_EQ(issues, (std::vector<LayoutIssue>{empty("tax_id"), empty("legal_name"),
                                              empty("website"), empty("bogus"),
                                              LayoutIssue{.code = LayoutIssueCode::zero_lines}}));
}

// A legal name that only repeats the display name printed elsewhere on the
// page is left out everywhere on that page.
TEST(PageMarkup, LegalNameEqualToTheDisplayNameIsFolded) {
  Layout layout;
  Block name = block("n", BlockKind::custom);
  name.props.text = "{{display_name}}";
  Block issuer = block("i", BlockKind::issuer);
  issuer.props.fields = std::vector<std::string>{"legal_name"};
  issuer.props.labels = {{"heading", ""}};
  layout.blocks = {name, issuer};
  layout.header = Band{.h_pt = 20, .text = "{{legal_name}}", .size_pt = 8};
  DocumentView view = small_view();
  view.issuer.legal_name = "  Acme Trading ";
  const std::string page = page_of(layout, view);
  // Only the display name: in the custom block and once where it is bound
  // for measuring.
  EXPECT_EQ(count(page, "Acme Trading"), 2u) << page;

  Block legal = block("l", BlockKind::custom);
  legal.props.text = "{{legal_name}}";
  layout.blocks.push_back(legal);
  EXPECT_GT(count(page_of(layout, view), "  Acme Trading "), 0u);
}

// Each context of the page is laid out anew by the engine, and so is every
// measurement in it: a context asks only what it reads. The invoice's first
// page blocks grow and push the table, so the geometry is asked once, where
// they and the flow's start are written; the page layers, with nothing that
// moves, ask neither it nor the last page's number. A block that moves on
// the last page brings both into its layer.
TEST(PageMarkup, EachContextAsksOnlyWhatItReads) {
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  std::string page = page_of(layout);
  const std::size_t layers_at = page.find("#set page(");
  const std::string layers = page.substr(layers_at, page.find("  ],\n)\n") - layers_at);
  const std::string body = page.substr(page.find("  ],\n)\n"));
  EXPECT_EQ(count(page, "qv-geo()"), 2u) << page;  // its definition and one call
  EXPECT_TRUE(body.starts_with("  ],\n)\n#context [\n#let geo = qv-geo()\n")) << body;
  EXPECT_TRUE(contains(body, " + geo.t)\n]\n")) << body;
  EXPECT_FALSE(contains(layers, "#let last")) << layers;
  EXPECT_FALSE(contains(layers, "#let geo")) << layers;

  Block last = block("last", BlockKind::custom, 36, 820, 100, 10, 10, Repeat::last);
  last.props.text = "Last page";
  for (const Block& b : layout.blocks) {
    if (b.kind != BlockKind::title) continue;
    last.x = b.x;  // under the title, which grows
    last.y = b.y + b.h + 1;
  }
  layout.blocks.push_back(last);
  page = page_of(layout);
  const std::string foreground = page.substr(page.find("  foreground: context [\n"));
  EXPECT_TRUE(contains(foreground,
                       "    #let p = counter(page).get().first()\n"
                       "    #let last = counter(page).final().first()\n"
                       "    #let geo = qv-geo()\n"))
      << foreground;
  EXPECT_TRUE(contains(foreground.substr(foreground.find("#if p == last [")), " + geo.s"))
      << foreground;
}

TEST(PageMarkup, HiddenTotalsAndPrices) {
  const DocumentView view = small_view();
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  std::string page = page_of(layout, view);
  EXPECT_TRUE(contains(page, literal("EUR 212.40")));
  EXPECT_TRUE(contains(page, literal("Tax summary")));

  layout.hide.totals = true;
  page = page_of(layout, view);
  EXPECT_FALSE(contains(page, literal("EUR 212.40")));
  EXPECT_FALSE(contains(page, literal("Tax summary")));
  EXPECT_TRUE(contains(page, literal("Unit price")));

  layout.hide = Hide{.prices = true};
  page = page_of(layout, view);
  for (std::string_view gone : {"EUR 212.40", "Tax summary", "Unit price", "Amount", "150.00"}) {
    EXPECT_FALSE(contains(page, gone)) << gone;
  }
  EXPECT_TRUE(contains(page, literal("Consulting hours")));
  EXPECT_TRUE(build_builtin_layout(BuiltinType::delivery_note, std::nullopt).hide.prices);
}

// A document being issued names only the issuer fields its reader needs to
// know who issued it; the layout's own check names every listed field.
TEST(PageMarkup, FindingsOfAnIssuedDocumentNameOnlyWhoIssuedIt) {
  Layout layout = one_table_layout();
  Block issuer = block("i", BlockKind::issuer);
  issuer.props.fields = std::vector<std::string>{"website", "tax_id", "address", "legal_name", "email"};
  layout.blocks.push_back(issuer);
  DocumentView view = small_view();
  view.issuer.tax_id.reset();
  view.issuer.address.reset();
  view.issuer.email.reset();
  const auto fields = [&](EmptyFieldCheck check) {
    std::vector<std::string> out;
    for (const LayoutIssue& issue : generate_page_markup(layout, view, kNoImages, {}, check).issues) {
      out.push_back(issue.field.value_or("-"));
    }
    return out;
  };
  EXPECT_EQ(fields(EmptyFieldCheck::every_field),
            (std::vector<std::string>{"website", "tax_id", "address", "email"}));
  EXPECT_EQ(fields(EmptyFieldCheck::identity_fields), (std::vector<std::string>{"tax_id", "address"}));
}

// From the second page on, a page whose header band is tall enough and has
// no text of its own says whose document it continues, at the band's foot,
// on the side the reading ends on.
TEST(PageMarkup, ContinuationLineFromTheSecondPage) {
  struct Case {
    std::string_view name;
    double header_h;
    std::string header_text;
    Dir dir;
    std::optional<std::string> number;
    std::string party;
    bool table;
    std::string_view line;  // empty: no continuation line
  };
  const Case cases[] = {
      {"number and party", 60, "", Dir::ltr, "INV-0042", "Globex Corporation", true,
       "INV-0042 \u00b7 Globex Corporation"},
      {"right to left", 60, "", Dir::rtl, "INV-0042", "Globex Corporation", true,
       "INV-0042 \u00b7 Globex Corporation"},
      {"party alone", 30, "", Dir::ltr, std::nullopt, "  Globex  ", true, "Globex"},
      {"number alone", 24, "", Dir::ltr, "INV-0042", " ", true, "INV-0042"},
      {"nothing to say", 60, "", Dir::ltr, std::nullopt, "", true, ""},
      {"band with its own text", 60, "{{display_name}}", Dir::ltr, "INV-0042", "Globex", true, ""},
      {"band too short", 23, "", Dir::ltr, "INV-0042", "Globex", true, ""},
      {"nothing flows", 60, "", Dir::ltr, "INV-0042", "Globex", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout = c.table ? one_table_layout() : Layout{};
    if (!c.table) layout.blocks.push_back(block("s", BlockKind::spacer));
    layout.dir = c.dir;
    layout.header = Band{.h_pt = c.header_h, .text = c.header_text, .size_pt = 9};
    DocumentView view = small_view();
    view.values.number = c.number;
    view.party.name = c.party;
    const std::string page = page_of(layout, view);
    const std::string background =
        page.substr(page.find("  background: context [\n"), page.find("  foreground:") - page.find("  background:"));
    if (c.line.empty()) {
      EXPECT_FALSE(contains(page, "#if p > 1 [")) << page;
      EXPECT_FALSE(contains(background, "#let p =")) << background;
      continue;
    }
    const std::string expected =
        "  background: context [\n    #let p = counter(page).get().first()\n"
        "#if p > 1 [\n#place(top + left, dx: 36pt, dy: " + std::to_string(int(c.header_h) - 22) +
        "pt)[#block(width: 523pt, height: 12pt, clip: true)[\n#set text(size: 8pt, fill: luma(90))\n"
        "#set align(" + (c.dir == Dir::rtl ? "left" : "right") + ")\n#pdf.artifact[";
    EXPECT_TRUE(background.starts_with(expected)) << background;
    EXPECT_TRUE(contains(background, c.line)) << background;
    EXPECT_EQ(contains(background, "\u00b7"), contains(c.line, "\u00b7")) << background;
  }
}

// What the layout puts under the flow on the last page follows the flow on
// the page it ends on, written in the body after it and not in a layer: a
// long table or text moves it on rather than running under it.
TEST(PageMarkup, BlocksOfTheLastPageUnderTheFlowFollowIt) {
  Layout with_table = one_table_layout();  // the table ends at 700 pt
  Layout with_text;
  Block notes = block("notes", BlockKind::notes, 36, 200, 523, 100);
  with_text.blocks.push_back(notes);
  for (Layout* layout : {&with_table, &with_text}) {
    Block signature = block("sig", BlockKind::custom, 300, 720, 200, 40, 10, Repeat::last);
    signature.props.text = "Signed for Acme";
    layout->blocks.push_back(signature);
    const std::string page = page_of(*layout);
    const std::size_t body_at = page.find("  ],\n)\n");
    const std::string flow_id = layout == &with_table ? "(id: \"t\"" : "(id: \"notes\"";
    EXPECT_FALSE(contains(page.substr(0, body_at), "Signed for Acme")) << page;
    EXPECT_FALSE(contains(page.substr(0, body_at), "#if p == last")) << page;
    const std::string body = page.substr(body_at);
    ASSERT_TRUE(contains(body, flow_id)) << body;
    EXPECT_LT(body.find(flow_id), body.find("(id: \"sig\"")) << body;
    EXPECT_TRUE(contains(body, literal("Signed for Acme"))) << body;
    // The page's margin at the foot is the footer's reserve, not the layout's.
    EXPECT_TRUE(contains(page, ", bottom: 24pt,")) << page;
  }
}

// ---- Document entry ---------------------------------------------------------

// Only a run the block cannot hold gets a rule that breaks it, in either
// direction; a page whose blocks hold none defines no rule at all.
TEST(PageMarkup, OnlyARunWiderThanItsBlockGetsABreakRule) {
  const std::string word = "FR7630006000011234567890189FR7630006000011234567890189";
  const std::string iban = "SA03 8000 0000 6080 1016 7519 0000 1111 2222 3333 4444 5555 6666 7777";
  const std::string arabic = "\u0627\u0644\u062d\u0633\u0627\u0628 ";
  struct Case {
    std::string notes;
    TextDir dir;
    double w;
    std::string rule;  // empty: no rule
  };
  const Case cases[] = {
      {"Thank you for your order, it ships on Monday.", TextDir::ltr, 200, ""},
      {arabic + "DE89370400440532013000", TextDir::rtl, 200, ""},
      {"Pay to " + word + ".", TextDir::ltr, 200, "#qv-brk(\"" + word + ".\", 200pt);"},
      {arabic + word, TextDir::rtl, 200, "#qv-brk(\"" + word + "\", 200pt);"},
      {arabic + iban, TextDir::rtl, 120, "#qv-num(text(dir: ltr"},
      {arabic + iban, TextDir::rtl, 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes);
    Layout layout;
    Block notes = block("n", BlockKind::notes, 36, 36, c.w, 200);
    notes.props.dir = c.dir;
    layout.blocks.push_back(notes);
    DocumentView view = small_view();
    view.values.notes = c.notes;
    const std::string out = page_of(layout, view);
    EXPECT_EQ(contains(out, std::string(kLongRunFunctions)), !c.rule.empty()) << out;
    EXPECT_EQ(contains(out, "#qv-brk(") || contains(out, "#qv-num("), !c.rule.empty()) << out;
    if (!c.rule.empty()) {
      EXPECT_TRUE(contains(out, c.rule)) << out;
    }
    EXPECT_FALSE(contains(out, "#show regex")) << out;
  }

  // A table cell's width is known only where it is laid out: a description
  // with a long run measures it there, a short one is written as it is.
  DocumentView view = small_view();
  view.lines.push_back(testing::view_line(word, 100, 1000, 0));
  const std::string out = page_of(one_table_layout(), view);
  EXPECT_EQ(count(out, "#layout(size => [\n"), 1u) << out;
  EXPECT_TRUE(contains(out, "#qv-brk(\"" + word + "\", size.width);")) << out;
}

TEST(DocumentMarkup, MetadataRule) {
  EXPECT_EQ(document_metadata_markup({}), "");
  EXPECT_EQ(document_metadata_markup({.title = ""}), "");
  EXPECT_EQ(document_metadata_markup({.title = "  "}), "#set document(title: \"  \")\n");
  EXPECT_EQ(document_metadata_markup({.keywords = {"Quorvane"}}),
            "#set document(keywords: (\"Quorvane\",))\n");
  EXPECT_EQ(
      document_metadata_markup({.keywords = {"Quorvane", "quorvane-ref:\"x\""}, .title = "INV-1"}),
      "#set document(title: \"INV-1\", keywords: (\"Quorvane\", \"quorvane-ref:\\\"x\\\"\",))\n");
}

TEST(DocumentMarkup, LanguagesFromTheLayout) {
  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  const auto markup = [&] {
    return generate_document_markup(layout, small_view(), kNoImages, {}).markup;
  };
  for (const char* lang : {"EN", "de", ""}) {
    layout.label_lang = lang;
    EXPECT_TRUE(contains(markup(), literal("Bill to"))) << lang;
  }
  layout.label_lang = "ar";
  const std::string arabic = markup();
  EXPECT_TRUE(contains(arabic, literal("فاتورة إلى"))) << arabic;
  layout.second_lang = "ar";  // the same as the label language: no second language
  EXPECT_FALSE(contains(markup(), "lang: \"en\", dir"));
  layout.second_lang = "de";
  EXPECT_FALSE(contains(markup(), "lang: \"de\""));
  layout.second_lang = "en";
  EXPECT_TRUE(contains(markup(), literal("Bill to")));
  EXPECT_EQ(markup_label_language(), "en");  // restored after the generation
  EXPECT_EQ(markup_language_pair(), nullptr);
}

TEST(DocumentMarkup, EveryPdfNamesTheDocumentAndItsLanguage) {
  Layout layout;
  layout.blocks.push_back(block("logo", BlockKind::logo));
  layout.archival_pdf = true;
  layout.label_lang = "fr";
  const MarkImages logo{.logo = "/assets/l-issue.png", .no_placeholders = true};
  DocumentView view = small_view();
  const PdfDocumentInfo info{.keywords = {"Quorvane"}, .title = "INV-0042"};
  std::string out = generate_document_markup(layout, view, logo, info).markup;
  // The language first, the document line last: a preview and its issue
  // differ in the document line, after everything the engine can reuse.
  EXPECT_TRUE(out.starts_with("#set text(lang: \"fr\", dir: ltr)\n#set text(top-edge:")) << out;
  EXPECT_TRUE(out.ends_with("\n#set document(title: \"Invoice INV-0042\", keywords: (\"Quorvane\",))\n"))
      << out;
  EXPECT_EQ(count(out, "#set document("), 1u) << out;
  EXPECT_FALSE(contains(out, kProvisionalNumberMark)) << out;
  // A provisional number is greyed by a mark after the page, which is the
  // issue's page.
  view.number_provisional = true;
  const std::string previewed = generate_document_markup(layout, view, logo, PdfDocumentInfo{}).markup;
  EXPECT_TRUE(previewed.ends_with(std::string("\n") + std::string(kProvisionalNumberMark) +
                                  "#set document(title: \"Invoice INV-0042\")\n"))
      << previewed;
  EXPECT_EQ(previewed.substr(0, previewed.find(kProvisionalNumberMark)), out.substr(0, out.find("#set document(")));
  EXPECT_TRUE(contains(out, ", alt: \"Logo d'Acme Trading\")")) << out;

  view.title = " ";
  view.values.number.reset();
  out = generate_document_markup(layout, view, logo, info).markup;
  EXPECT_TRUE(out.ends_with("\n#set document(title: \"Document\", keywords: (\"Quorvane\",))\n")) << out;
  view.title = "Quote";
  out = generate_document_markup(layout, view, logo, info).markup;
  EXPECT_TRUE(out.ends_with("\n#set document(title: \"Quote\", keywords: (\"Quorvane\",))\n")) << out;

  // A plain PDF carries the same language and title; only the images'
  // alternative texts are archival.
  layout.archival_pdf = false;
  out = generate_document_markup(layout, view, logo, info).markup;
  EXPECT_TRUE(out.starts_with("#set text(lang: \"fr\", dir: ltr)\n#set text(top-edge:")) << out;
  EXPECT_TRUE(out.ends_with("\n#set document(title: \"Quote\", keywords: (\"Quorvane\",))\n")) << out;
  EXPECT_FALSE(contains(out, "alt:")) << out;
}

}  // namespace
}  // namespace quorvane
