// The answers of issuing and the preview as the page reads them.

#include <gtest/gtest.h>

#include <limits>

#include "model/document.h"
#include "pdfstore/issue.h"
#include "pdfstore/preview.h"
#include "support/small_document.h"

namespace quorvane {
namespace {

using testing::small_document;

// The document JSON is written once and spliced into both expected strings, so these checks pin
// only the members around it and their order. An empty warnings list is still written as [], while
// folder_warning appears only when it is set.
TEST(IssueAnswersJson, MembersAroundTheDocument) {
  const Document d = small_document();
  const std::string doc = write_document_json(d);

  auto issued = write_issue_result_json({.document = d, .pdf_path = "/docs/Quorvane/p1/INV-1.pdf"});
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(*issued, R"({"document":)" + doc +
                         R"(,"pdf_path":"/docs/Quorvane/p1/INV-1.pdf","warnings":[]})");
  IssueResult warned{
      .document = d, .pdf_path = "/x.pdf", .folder_warning = "Documents folder missing"};
  warned.warnings.push_back(LayoutIssue{.code = LayoutIssueCode::overflow, .block_id = "b1"});
  EXPECT_EQ(write_issue_result_json(warned).value(),
            R"({"document":)" + doc + R"(,"pdf_path":"/x.pdf","warnings":[)" +
                json::to_json(warned.warnings[0]) +
                R"(],"folder_warning":"Documents folder missing"})");
  // The byte 0xFF can't occur in UTF-8, so the writer answers an error instead of a string that
  // wouldn't be valid JSON.
  EXPECT_EQ(write_issue_result_json({.document = d, .pdf_path = "/bad\xFF.pdf"}).error().message,
            "path contains invalid UTF-8 characters");
}

TEST(IssueAnswersJson, PreviewNumbers) {
  PreviewResult p{
      .svg_pages = {"<svg/>"}, .page_count = 3, .page_w_pt = 595.28, .page_h_pt = 841.89};
  p.block_rects.push_back(
      BlockRect{.block_id = "b1", .x = 36, .y = 36, .w = 100, .h = 20, .natural_h = 18, .page = 1});
  EXPECT_EQ(json::to_json(p),
            R"({"svg_pages":["<svg/>"],"page_count":3,"warnings":[],"page_w_pt":595.28,)"
            R"("page_h_pt":841.89,"block_rects":[)" +
                json::to_json(p.block_rects[0]) + "]}");
  // A default result still writes each member: empty lists as [], the count as 0, and the page
  // sizes as 0.0, since doubles keep their decimal part.
  EXPECT_EQ(
      json::to_json(PreviewResult{}),
      R"({"svg_pages":[],"page_count":0,"warnings":[],"page_w_pt":0.0,"page_h_pt":0.0,"block_rects":[]})");
  PreviewResult odd{.page_w_pt = std::numeric_limits<double>::quiet_NaN()};
  // JSON has no notation for NaN, so the number is written as null and the text still parses.
  EXPECT_NE(json::to_json(odd).find(R"("page_w_pt":null)"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
