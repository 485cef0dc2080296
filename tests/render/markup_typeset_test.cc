// Whole documents typeset for real: bilingual pages in both directions,
// hostile text, a table over several pages, and the fonts that get embedded.
#include "render/markup_typeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "docview/sample_view.h"
#include "model/builtin_layouts.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

using testing::contains;
using testing::expect_words;
using testing::keep_pdf;
using testing::sample_profile;

// A built-in layout turned around for Arabic-first documents: right to left,
// with a second language, and the reverse pair.
TEST(MarkupTypeset, BilingualPagesInBothDirections) {
  struct Case {
    std::string label;
    std::string second;
    Dir dir;
  };
  for (const Case& c :
       {Case{"ar", "en", Dir::rtl}, Case{"en", "fr", Dir::ltr}, Case{"fr", "ar", Dir::ltr}}) {
    const std::string where = "bilingual-" + c.label + "-" + c.second;
    SCOPED_TRACE(where);
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, c.label);
    layout.dir = c.dir;
    layout.second_lang = c.second;
    layout.second_texts = {{"notes", "Second-language notes"}};
    DocType type;
    type.name = builtin_kind_label(BuiltinType::invoice, c.label);
    const DocumentView view = build_sample_document_view(sample_profile(), type);
    auto doc = testing::compile_or_fail(
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
    if (!doc) continue;
    keep_pdf(*doc, where);
    const std::string text = testing::pdf_text(*doc);
    std::string laid_out;
    for (const std::string& page : testing::page_texts(*doc)) laid_out += page;
    for (const std::string& lang : {c.label, c.second}) {
      expect_words(text, laid_out, builtin_kind_label(BuiltinType::invoice, lang));
      expect_words(text, laid_out, lookup_document_label(BlockKind::totals, lang).at("gross"));
      expect_words(text, laid_out, lookup_document_label(BlockKind::meta, lang).at("due_date"));
    }
    EXPECT_TRUE(contains(text, "Second-language notes")) << text;
    EXPECT_TRUE(contains(text, "EUR 285.00")) << text;
  }
}

// A negative amount on a right-to-left page keeps its minus sign in front
// of its digits, as on a left-to-right one: the sample's discount in the
// totals and a line credited back, in the line table and the tax summary.
TEST(MarkupTypeset, NegativeAmountsReadAsWrittenInBothDirections) {
  for (const std::string lang : {"ar", "en"}) {
    SCOPED_TRACE(lang);
    const Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, lang);
    DocType type;
    type.name = builtin_kind_label(BuiltinType::invoice, lang);
    DocumentView view = build_sample_document_view(sample_profile(), type);
    ViewLine credited = view.lines.back();
    credited.line.description = "Returned binder";
    credited.line.qty = -100;
    credited.line.discount.reset();
    credited.net = -900;
    view.lines.push_back(credited);
    view.totals.breakdown = {{.rate = 0, .net = -900, .tax = 0}};
    auto doc = testing::compile_or_fail(
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
    if (!doc) continue;
    const std::string seen = testing::pdf_text(*doc, "-layout");
    for (const std::string amount : {"12.00", "9.00"}) {
      EXPECT_TRUE(contains(seen, "-" + amount)) << amount << "\n" << seen;
      EXPECT_FALSE(contains(seen, amount + "-")) << amount << "\n" << seen;
    }
  }
}

// A signature right under the lines is printed after them, also under a
// table left without a column (its only column shows prices, hidden on a
// delivery note).
TEST(MarkupTypeset, ASignatureUnderTheLinesIsPrintedAfterThem) {
  for (const bool columns : {true, false}) {
    SCOPED_TRACE(columns);
    Layout layout = build_localized_builtin_layout(BuiltinType::delivery_note, Paper::A4, "en");
    for (Block& b : layout.blocks) {
      if (b.kind == BlockKind::line_table && !columns) b.props.columns = std::vector<std::string>{"amount"};
    }
    layout.blocks.push_back(testing::block("b30", BlockKind::signature, 36, 670, 180, 70));
    layout.blocks.back().repeat = Repeat::last;
    DocType type;
    type.name = builtin_kind_label(BuiltinType::delivery_note, "en");
    DocumentView view = build_sample_document_view(sample_profile(), type);
    view.issuer.signer = SignerSnap{.id = "s", .name = "Claire Martin", .title = std::nullopt};
    auto doc = testing::compile_or_fail(
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
    if (!doc) continue;
    const std::string text = testing::pdf_text(*doc);
    ASSERT_TRUE(contains(text, "Claire Martin")) << text;
    if (columns) {
      EXPECT_LT(text.rfind("Printed binder"), text.find("Claire Martin")) << text;
    }
  }
}

// The lines of what pdftotext lays out, each with its runs of spaces made
// one: pdftotext spreads the words of a line by their places.
std::vector<std::string> layout_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string one;
    for (const char c : line) {
      if (c == ' ' && (one.empty() || one.back() == ' ')) continue;
      one += c;
    }
    while (!one.empty() && one.back() == ' ') one.pop_back();
    out.push_back(one);
  }
  return out;
}

// Typed runs whose parts belong together, each after more and more words so
// that it meets the end of a line at every place in it: each stands whole
// on one line of the notes, in English and French text.
TEST(MarkupTypeset, TypedRunsHoldTogetherAtALinesEnd) {
  struct Case {
    std::string run;
    std::string lang;
    std::vector<std::string> parts;  // what a line shows whole, each time
  };
  const Case cases[] = {
      {"+44 117 496 0123", "en", {"+44 117 496 0123"}},
      {"(GBP 12,500.00)", "en", {"(GBP 12,500.00)"}},
      {"12,500.00 GBP", "en", {"12,500.00 GBP"}},
      {"3.5 % discount", "en", {"3.5 %"}},
      {"IBAN SA03 8000 0000 6080 1016 7519", "en", {"SA03 8000 0000 6080 1016 7519"}},
      {"12 500,00 \u20ac", "fr", {"12 500,00 \u20ac"}},
      {"3,5 % incluse", "fr", {"3,5 %"}},
      // The words inside a quote may part; its marks stay with them.
      {"\u00ab 40 heures \u00bb", "fr", {"\u00ab 40", "heures \u00bb"}},
      // An address that fits its box moves whole to the next line.
      {"ap@whitcombe-ravensworth.example", "en", {"ap@whitcombe-ravensworth.example"}},
      {"www.whitcombe-ravensworth.co.uk/contact", "en", {"www.whitcombe-ravensworth.co.uk/contact"}},
      // One wider than its box breaks before a "-", "." or "/" or after
      // the "@": no line ends with a hyphen or a dot of it.
      {"accounts.payable.department.north-west@whitcombe-ravensworth-international-holdings-group-"
       "services.example.co.uk",
       "en", {"department"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, c.lang);
    for (Block& b : layout.blocks) {
      if (b.kind == BlockKind::notes) b.w = 240;
    }
    DocType type;
    type.name = builtin_kind_label(BuiltinType::invoice, c.lang);
    DocumentView view = build_sample_document_view(sample_profile(), type);
    std::string notes;
    const int lines = 40;
    for (int k = 0; k < lines; ++k) {
      if (k > 0) notes += '\n';
      notes += "Total";
      for (int w = 0; w < k; ++w) notes += " ab";
      notes += " " + c.run + " end.";
    }
    view.values.notes = notes;
    auto doc = testing::compile_or_fail(
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
    if (!doc) continue;
    keep_pdf(*doc, "typed-runs-" + c.lang);
    const std::vector<std::string> seen = layout_lines(testing::pdf_text(*doc, "-layout"));
    for (const std::string& line : seen) {
      EXPECT_FALSE(line.ends_with("-") || (line.ends_with(".") && !line.ends_with("end."))) << line;
    }
    for (const std::string& part : c.parts) {
      const auto found = std::count_if(seen.begin(), seen.end(), [&](const std::string& l) { return contains(l, part); });
      EXPECT_EQ(found, lines) << part << "\n" << testing::pdf_text(*doc, "-layout");
    }
  }
}

// Text from the user can hold anything the markup language gives meaning
// to; it must come out exactly as typed and never change the page.
TEST(MarkupTypeset, HostileTextAppearsVerbatim) {
  const std::vector<std::string> hostile{
      "Quote \" and backslash \\ end",
      "Hash #set page(width: 1pt) and #pagebreak()",
      "Bracket ] then [ and } {",
      "Dollar $x^2$ and star *bold* _under_",
      "Comment // not a comment",
      "Block /* not a comment */ end",
      "Keywords #let x = 1 #import \"a.typ\" <label> @ref",
      "Backtick `raw` and = heading",
      "Mixed شركة الأمل Amal Co 42",
  };
  DocumentView view = testing::small_view();
  view.lines.clear();
  for (const std::string& h : hostile) view.lines.push_back(testing::view_line(h, 100, 10000, 1));
  view.party.name = hostile[0];
  view.values.notes = hostile[1] + "\n" + hostile[5];
  view.issuer.display_name = hostile[2];

  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  layout.header.text = hostile[4];
  auto doc = testing::compile_or_fail(
      generate_document_markup(layout, view, MarkImages{.no_placeholders = true},
                               PdfDocumentInfo{.keywords = {hostile[0]}, .title = hostile[3]})
          .markup);
  ASSERT_TRUE(doc.has_value());
  keep_pdf(*doc, "hostile");
  EXPECT_EQ(doc->page_count(), 1u);
  std::string laid_out;
  for (const std::string& page : testing::page_texts(*doc)) laid_out += page;
  const std::string text = testing::pdf_text(*doc);
  for (const std::string& h : hostile) {
    if (h.starts_with("Mixed")) {
      // Each run of one direction keeps its characters in order.
      for (std::string_view part : {"Mixed", "شركة", "الأمل", "Amal Co 42"}) {
        EXPECT_TRUE(contains(laid_out, part)) << part << "\n" << laid_out;
      }
      continue;
    }
    EXPECT_TRUE(contains(text, h)) << h << "\n" << text;
  }
}

// A table longer than a page breaks across pages and repeats its header row
// on each; blocks placed on the last page only are there and nowhere else.
TEST(MarkupTypeset, LongTableRepeatsItsHeaderOnEveryPage) {
  DocumentView view = testing::small_view();
  view.lines.clear();
  for (int i = 1; i <= 60; ++i) {
    view.lines.push_back(testing::view_line("Item number " + std::to_string(i), 100, 10000, 100));
  }
  const Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  auto doc = testing::compile_or_fail(
      generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
  ASSERT_TRUE(doc.has_value());
  keep_pdf(*doc, "long-table");
  const std::vector<std::string> pages = testing::page_texts(*doc);
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(contains(pages[i], "Unit price")) << "page " << i + 1;
    EXPECT_TRUE(
        contains(pages[i], "Page " + std::to_string(i + 1) + " of " + std::to_string(pages.size())))
        << pages[i];
    EXPECT_EQ(contains(pages[i], "Bill to"), i == 0) << "page " << i + 1;
    EXPECT_EQ(contains(pages[i], "Tax summary"), i + 1 == pages.size()) << "page " << i + 1;
  }
  EXPECT_TRUE(contains(pages.front(), "Item number 1")) << pages.front();
  EXPECT_TRUE(contains(pages.back(), "Item number 60")) << pages.back();
}

// Characters none of the built-in fonts has stay missing (and are reported
// by the fit warnings); no other font is ever embedded for them.
TEST(MarkupTypeset, OnlyTheBuiltInFontsAreEmbedded) {
  DocumentView view = testing::small_view();
  view.lines[0].line.description = "漢字 ☃ Ωmega ÄÖÜ شكرا";
  const Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  auto doc = testing::compile_or_fail(
      generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
  ASSERT_TRUE(doc.has_value());
  char name[] = "/tmp/qv-markup-fonts-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(testing::write_pdf(*doc, name));
  auto [rc, fonts] = testing::run_command(std::string("pdffonts ") + name);
  unlink(name);
  ASSERT_EQ(rc, 0) << fonts;
  std::istringstream lines(fonts);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++count;
    EXPECT_TRUE(contains(line, "NotoSans-") || contains(line, "NotoSansArabic-") ||
                contains(line, "NotoSansSymbols2-") || contains(line, "NotoSansMath-"))
        << line;
  }
  EXPECT_GE(count, 2) << fonts;
}

}  // namespace
}  // namespace quorvane
