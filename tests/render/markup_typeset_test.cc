// Whole documents typeset for real: the generated markup compiles, and the
// PDF shows what the document says, in every kind and label language.
//
// Set QV_MARKUP_PDF_DIR to a folder to keep the PDF of every sample document
// there (named <kind>-<lang>.pdf) for looking at the pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "docview/sample_view.h"
#include "model/builtin_layouts.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/markup_typeset.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

using testing::contains;

Profile sample_profile() {
  Profile p;
  p.id = "p1";
  p.display_name = "Northwind Studio";
  p.legal_name = "Northwind Studio Ltd";
  p.address.line1 = "12 Harbour Road";
  p.address.city = "Bristol";
  p.address.postcode = "BS1 4DJ";
  p.phone = "+44 117 496 0000";
  p.email = "accounts@northwind.example";
  p.tax_id = "GB123456789";
  p.payment_note = "Bank transfer to IBAN GB00 NWBK 6016 1331 9268 19";
  p.currency = "EUR";
  return p;
}

Purpose purpose_of(BuiltinType kind) {
  switch (kind) {
    case BuiltinType::invoice:
    case BuiltinType::payment_receipt:
      return Purpose::sales;
    case BuiltinType::estimate:
      return Purpose::estimate;
    case BuiltinType::credit_note:
      return Purpose::credit;
    case BuiltinType::purchase_order:
      return Purpose::purchase;
    default:
      return Purpose::other;
  }
}

// Keeps the PDF for looking at when QV_MARKUP_PDF_DIR names a folder.
void keep_pdf(const CompiledDocument& doc, const std::string& name) {
  if (const char* dir = std::getenv("QV_MARKUP_PDF_DIR")) {
    testing::write_pdf(doc, std::string(dir) + "/" + name + ".pdf");
  }
}

bool has_line_table(BuiltinType k) {
  return k == BuiltinType::invoice || k == BuiltinType::estimate ||
         k == BuiltinType::credit_note || k == BuiltinType::delivery_note ||
         k == BuiltinType::purchase_order;
}

bool shows_totals(BuiltinType k) { return has_line_table(k) && k != BuiltinType::delivery_note; }

// Every word of a label, looked for in the PDF's text and, because
// pdftotext spells the lam-alef ligatures of Arabic differently from the
// text they were shaped from, in the pages' laid-out text too. Words are
// looked for one by one since right-to-left words come out in visual order.
void expect_words(const std::string& pdf, const std::string& laid_out, const std::string& label) {
  std::istringstream words(label);
  std::string word;
  while (words >> word) {
    EXPECT_TRUE(contains(pdf, word) || contains(laid_out, word)) << word << "\n" << pdf;
  }
}

TEST(MarkupTypeset, EveryKindInEveryLabelLanguage) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (std::string lang : {"en", "ar", "es", "fr"}) {
      const std::string where = std::string(enum_name(kind)) + "-" + lang;
      SCOPED_TRACE(where);
      const Layout layout = build_localized_builtin_layout(kind, Paper::A4, lang);
      DocType type;
      type.name = builtin_kind_label(kind, lang);
      type.purpose = purpose_of(kind);
      const DocumentView view = build_sample_document_view(sample_profile(), type);
      const DocumentMarkup markup =
          generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {});
      auto doc = testing::compile_or_fail(markup.markup);
      if (!doc) continue;
      keep_pdf(*doc, where);
      const std::string text = testing::pdf_text(*doc);
      std::string laid_out;
      for (const std::string& page : testing::page_texts(*doc)) laid_out += page;

      if (kind != BuiltinType::letter) expect_words(text, laid_out, type.name);
      if (kind == BuiltinType::blank) continue;
      EXPECT_TRUE(contains(text, "SAMPLE-001")) << text;
      EXPECT_TRUE(contains(text, "Acme Trading LLC")) << text;
      const TextMap meta = lookup_document_label(BlockKind::meta, lang);
      expect_words(text, laid_out, meta.at("number"));

      if (has_line_table(kind)) {
        EXPECT_TRUE(contains(text, "Consulting hours")) << text;
        EXPECT_TRUE(contains(text, "Printed binder")) << text;
        expect_words(text, laid_out,
                     lookup_document_label(BlockKind::line_table, lang).at("description"));
      }
      // Unit prices and amounts are on priced documents only.
      EXPECT_EQ(contains(text, "120.00"), shows_totals(kind)) << text;
      if (shows_totals(kind)) {
        EXPECT_TRUE(contains(text, "108.00")) << text;
        EXPECT_TRUE(contains(text, "EUR 285.00") || contains(text, "285.00 EUR")) << text;
        expect_words(text, laid_out, lookup_document_label(BlockKind::totals, lang).at("gross"));
      }
      if (kind == BuiltinType::payment_receipt) {
        EXPECT_TRUE(contains(text, "IBAN GB00 NWBK")) << text;
      }
    }
  }
}

// A built-in layout turned around for Arabic-first documents: right to left,
// with a second language, and the reverse pair.
TEST(MarkupTypeset, BilingualPagesInBothDirections) {
  struct Case {
    std::string label;
    std::string second;
    Dir dir;
  };
  for (const Case& c : {Case{"ar", "en", Dir::rtl}, Case{"en", "fr", Dir::ltr},
                        Case{"fr", "ar", Dir::ltr}}) {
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
  view.notes = hostile[1] + "\n" + hostile[5];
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
    EXPECT_TRUE(contains(pages[i], "Page " + std::to_string(i + 1) + " of " +
                                       std::to_string(pages.size())))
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
    EXPECT_TRUE(contains(line, "NotoSans-") || contains(line, "NotoSansArabic-")) << line;
  }
  EXPECT_GE(count, 2) << fonts;
}

}  // namespace
}  // namespace quorvane
