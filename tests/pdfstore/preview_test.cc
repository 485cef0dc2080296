#include "pdfstore/preview.h"

#include <gtest/gtest.h>

#include "checkdoc/check_code.h"
#include "db/settings.h"
#include "model/builtin_layouts.h"
#include "render/fit.h"
#include "pdfstore/issue_fixture.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

class PreviewTest : public IssueFixture {
 protected:
  PdfStoreResult<PreviewResult> preview(const std::optional<std::string>& doc, PreviewPages pages,
                                        const std::optional<Layout>& layout = std::nullopt) {
    return render_preview_for_type(file.db(), *world, invoice.id, doc, layout, pages);
  }
  // The selectable text of each text item, in page order.
  static std::vector<std::string> text_layer(const std::string& svg) {
    std::vector<std::string> texts;
    const std::string open = "class=\"tsel\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
      const std::size_t from = svg.find('>', at);
      const std::size_t to = svg.find("</h5:div>", from);
      if (from == std::string::npos || to == std::string::npos) break;
      texts.push_back(svg.substr(from + 1, to - from - 1));
    }
    return texts;
  }

  static bool shows(const PreviewResult& r, std::string_view text) {
    for (const std::string& svg : r.svg_pages) {
      if (svg.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(PreviewTest, FirstRendersOnePageAndCountsThemAll) {
  add_draft("long", "Globex", 90);
  const PreviewResult all = preview("long", PreviewPages::All).value();
  ASSERT_GE(all.page_count, 3u);
  EXPECT_EQ(all.svg_pages.size(), all.page_count);
  const PreviewResult first = preview("long", PreviewPages::First).value();
  EXPECT_EQ(first.svg_pages.size(), 1u);
  EXPECT_EQ(first.page_count, all.page_count);
  // The engine names and lists glyph outlines in no fixed order from one
  // render to the next, and its names differ in length by a few bytes, so
  // the two first pages are compared by their text layer, in page order, and
  // by size within a small margin.
  EXPECT_EQ(text_layer(first.svg_pages[0]), text_layer(all.svg_pages[0]));
  EXPECT_NEAR(static_cast<double>(first.svg_pages[0].size()), static_cast<double>(all.svg_pages[0].size()),
              64);
  // A4 as the engine's SVG gives it, in whole points.
  EXPECT_NEAR(first.page_w_pt, 595.3, 1.0);
  EXPECT_NEAR(first.page_h_pt, 841.9, 1.0);
  EXPECT_FALSE(first.block_rects.empty());

  // The line table, which starts on page 1 and flows over the others, has
  // one rectangle there, its own box, and no warning.
  const Block* table = nullptr;
  for (const Block& b : invoice.layout.blocks) {
    if (b.kind == BlockKind::line_table && !b.hidden && table == nullptr) table = &b;
  }
  ASSERT_NE(table, nullptr);
  for (const PreviewResult* r : {&first, &all}) {
    int rects = 0;
    for (const BlockRect& rect : r->block_rects) {
      if (rect.block_id != table->id) continue;
      ++rects;
      EXPECT_EQ(rect.page, 1u);
      EXPECT_NEAR(rect.x, table->x, 0.01);
      EXPECT_NEAR(rect.y, table->y, 0.01);
      EXPECT_EQ(rect.w, table->w);
      EXPECT_EQ(rect.h, table->h);
    }
    EXPECT_EQ(rects, 1);
    for (const LayoutIssue& w : r->warnings) EXPECT_NE(w.block_id, table->id);
  }
}

TEST_F(PreviewTest, CheckCodesAsPreviewsShowThemAndNothingStored) {
  Layout layout = invoice.layout;
  layout.check_code = true;
  set_type_layout(layout);
  add_draft("d1", "Globex");
  const std::vector<std::string> rows_before = all_rows(file.db());

  const PreviewResult sample = preview(std::nullopt, PreviewPages::First).value();
  EXPECT_TRUE(shows(sample, "XXXX-XXXX"));
  EXPECT_TRUE(shows(sample, "SAMPLE-001"));
  EXPECT_TRUE(shows(preview("d1", PreviewPages::First, layout).value(), "XXXX-XXXX"));
  EXPECT_EQ(all_rows(file.db()), rows_before) << "a preview stores nothing, no secret either";

  const IssueResult issued = issue("d1").value();
  const std::string code = issued.document.layout.printed_check_code.value();
  EXPECT_TRUE(shows(preview("d1", PreviewPages::First).value(), code));
  // An override is shown for an issued document too; the stored layout stays.
  Layout plain = issued.document.layout;
  plain.check_code = false;
  EXPECT_FALSE(shows(preview("d1", PreviewPages::First, plain).value(), code));
  EXPECT_EQ(select_document_by_id(file.db(), "d1").value().layout, issued.document.layout);
}

// A draft's preview signs as issuing will: the profile's signer with name
// and title under the signature, in the preview's text as in the PDF's.
TEST_F(PreviewTest, ADraftSignsAsTheIssuedDocumentWill) {
  exec_or_fail(file.db(), "INSERT INTO signers (id, profile_id, name, title, asset_id, sort_order, created_at, "
                          "updated_at) VALUES ('s1', '" + std::string(kProfileId) +
                              "', 'Claire Martin', 'Managing Director', NULL, 0, 1, 1)");
  Layout layout = invoice.layout;
  layout.blocks.push_back(make_block("sig", BlockKind::signature, 36, 560, 180, 70, 10, Repeat::first));
  set_type_layout(layout);
  add_draft("d1");
  const PreviewResult shown = preview("d1", PreviewPages::All).value();
  const IssueResult issued = issue("d1").value();
  const ToolRun text = run_tool("pdftotext -enc UTF-8 " + shell_quote(issued.pdf_path.string()) + " - 2>&1");
  for (const std::string_view signer : {"Claire Martin", "Managing Director"}) {
    EXPECT_TRUE(shows(shown, signer)) << signer;
    EXPECT_NE(text.out.find(signer), std::string::npos) << signer << "\n" << text.out;
  }
}

// A sales draft whose lines come to nothing is said to before it takes a
// number; one with an amount is not, and one without lines has its own
// finding.
TEST_F(PreviewTest, ASalesDraftOfNoAmountIsNamed) {
  Document free = add_draft("free", "Globex", 2);
  for (Line& line : free.lines) line.unit_price = 0;
  ASSERT_TRUE(save_draft_row(file.db(), free, std::nullopt));
  add_draft("priced");
  add_draft("empty", "Globex", 0);
  const auto codes = [&](const std::string& id) {
    std::vector<LayoutIssueCode> out;
    const PreviewResult shown = preview(id, PreviewPages::First).value();
    for (const LayoutIssue& w : shown.warnings) {
      if (w.code == LayoutIssueCode::zero_total || w.code == LayoutIssueCode::zero_lines) out.push_back(w.code);
    }
    return out;
  };
  EXPECT_EQ(codes("free"), std::vector{LayoutIssueCode::zero_total});
  EXPECT_EQ(codes("priced"), std::vector<LayoutIssueCode>{});
  EXPECT_EQ(codes("empty"), std::vector{LayoutIssueCode::zero_lines});
}

// A draft's preview is the page its issue prints: the number row shows the
// number the issue will take (read, not allocated), so every block stands
// where it stands on the issued page, to within a point.
TEST_F(PreviewTest, ADraftsBlocksStandWhereTheIssuedPagesDo) {
  add_draft("d1", "Globex Corporation, a customer whose long name takes two lines in its block");
  const PreviewResult draft = preview("d1", PreviewPages::All).value();
  EXPECT_TRUE(shows(draft, "INV-1")) << "the next number, shown before it is allocated";
  EXPECT_EQ(next_number(file.db()), 1) << "and not allocated";
  ASSERT_TRUE(issue("d1"));
  const PreviewResult issued = preview("d1", PreviewPages::All).value();
  ASSERT_EQ(draft.block_rects.size(), issued.block_rects.size());
  for (std::size_t i = 0; i < draft.block_rects.size(); ++i) {
    const BlockRect& a = draft.block_rects[i];
    const BlockRect& b = issued.block_rects[i];
    EXPECT_EQ(a.block_id, b.block_id);
    EXPECT_EQ(a.page, b.page) << a.block_id;
    EXPECT_NEAR(a.x, b.x, 1) << a.block_id;
    EXPECT_NEAR(a.y, b.y, 1) << a.block_id;
    EXPECT_NEAR(a.natural_h, b.natural_h, 1) << a.block_id;
  }
}

// What would stop the issue for want of room is shown by the preview first,
// as an overflow of the block with what it needs and what is left.
TEST_F(PreviewTest, ContentThatCannotFitIsShownAsAnOverflow) {
  Layout layout = invoice.layout;
  Block low = make_block("foot-note", BlockKind::custom, 36, 770, 300, 20, 10, Repeat::first);
  low.props.text = "one\ntwo\nthree\nfour\nfive\nsix\nseven";
  layout.blocks.push_back(low);
  set_type_layout(layout);
  add_draft("d1");
  const PreviewResult shown = preview("d1", PreviewPages::All).value();
  std::vector<std::string> overflowing;
  for (const LayoutIssue& w : shown.warnings) {
    if (w.code == LayoutIssueCode::overflow) overflowing.push_back(w.block_id.value_or(""));
  }
  EXPECT_EQ(overflowing, std::vector<std::string>{"foot-note"});
  EXPECT_TRUE(fit_refusal(shown.warnings).has_value());
}

TEST_F(PreviewTest, MissingRowsAreNotFound) {
  EXPECT_EQ(render_preview_for_type(file.db(), *world, "nope", std::nullopt, std::nullopt, PreviewPages::All)
                .error()
                .text(),
            "not found");
  EXPECT_EQ(preview("nope", PreviewPages::All).error().text(), "not found");
}

TEST(SvgPageSize, ReadsTheRootElement) {
  EXPECT_EQ(svg_page_size(R"(<svg class="typst-doc" viewBox="0 0 612 792" width="612" height="792.5">)"),
            (std::pair<double, double>{612, 792.5}));
  EXPECT_EQ(svg_page_size("<svg>"), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(svg_page_size("nothing"), (std::pair<double, double>{0, 0}));
}

}  // namespace
}  // namespace quorvane
