#include "pdfstore/preview.h"

#include <gtest/gtest.h>

#include "checkdoc/check_code.h"
#include "db/settings.h"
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
  EXPECT_EQ(first.svg_pages[0], all.svg_pages[0]);
  // A4 as the engine's SVG gives it, in whole points.
  EXPECT_NEAR(first.page_w_pt, 595.3, 1.0);
  EXPECT_NEAR(first.page_h_pt, 841.9, 1.0);
  EXPECT_FALSE(first.block_rects.empty());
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
