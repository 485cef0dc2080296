// The sample document of every built-in kind in every label language,
// typeset for real: the markup compiles and the PDF shows the document's
// labels, numbers and amounts.
//
// Set QV_MARKUP_PDF_DIR to a folder to keep each PDF there (named
// <kind>-<lang>.pdf) for looking at the pages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "docview/sample_view.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/markup_typeset.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

using testing::contains;
using testing::expect_words;
using testing::keep_pdf;
using testing::sample_profile;

Purpose purpose_of(BuiltinType kind) { return builtin_kind_info(kind).purpose; }

bool has_line_table(BuiltinType k) {
  return k == BuiltinType::invoice || k == BuiltinType::estimate || k == BuiltinType::credit_note ||
         k == BuiltinType::delivery_note || k == BuiltinType::purchase_order;
}

bool shows_totals(BuiltinType k) { return has_line_table(k) && k != BuiltinType::delivery_note; }

TEST(MarkupSamples, EveryKindInEveryLabelLanguage) {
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
        // A credit note's total is the amount credited, not a sum to pay.
        const std::string gross = lookup_document_label(BlockKind::totals, lang).at("gross");
        expect_words(text, laid_out,
                     kind == BuiltinType::credit_note
                         ? builtin_block_label(BlockKind::totals, "gross", "Amount credited", lang).value()
                         : gross);
      }
      // Bank details to pay by are on what is to be paid, an invoice: not on
      // an estimate, which asks for no payment yet, a receipt or a credit note.
      const bool paid_to_us = kind == BuiltinType::invoice;
      if (paid_to_us || kind == BuiltinType::estimate || kind == BuiltinType::payment_receipt ||
          kind == BuiltinType::credit_note) {
        EXPECT_EQ(contains(text, "IBAN GB00 NWBK"), paid_to_us) << text;
      }
    }
  }
}

// The top of the first line holding `word` and the bottom of the lowest line
// above it, as pdftotext -bbox-layout reads them.
struct LineEdges {
  double above_bottom = 0;
  double top = 0;
};

LineEdges edges_above(const CompiledDocument& doc, const std::string& word) {
  char name[] = "/tmp/qv-cert-gap-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  LineEdges edges;
  if (!testing::write_pdf(doc, name)) return edges;
  auto [rc, xml] = testing::run_command(std::string("pdftotext -bbox-layout -enc UTF-8 ") + name + " -");
  unlink(name);
  EXPECT_EQ(rc, 0) << xml;
  const auto attr = [&](std::size_t from, const std::string& key) {
    const std::size_t at = xml.find(key + "=\"", from) + key.size() + 2;
    return std::stod(xml.substr(at));
  };
  std::vector<std::pair<double, double>> lines;  // yMin, yMax
  for (std::size_t at = xml.find("<line"); at != std::string::npos; at = xml.find("<line", at + 1)) {
    const std::size_t end = xml.find("</line>", at);
    if (edges.top == 0 && xml.substr(at, end - at).find(">" + word + "<") != std::string::npos) {
      edges.top = attr(at, "yMin");
    }
    lines.emplace_back(attr(at, "yMin"), attr(at, "yMax"));
  }
  for (const auto& [top, bottom] : lines) {
    if (bottom <= edges.top) edges.above_bottom = std::max(edges.above_bottom, bottom);
  }
  return edges;
}

// An Arabic awarded name stands as far above the certificate's text as an
// English one does.
TEST(MarkupSamples, CertificateTextKeepsItsGapUnderTheName) {
  const auto gap = [](std::string_view lang, const std::string& party_name) {
    const Layout layout = build_localized_builtin_layout(BuiltinType::certificate, Paper::A4, lang);
    DocType type;
    type.name = builtin_kind_label(BuiltinType::certificate, lang);
    type.purpose = purpose_of(BuiltinType::certificate);
    DocumentView view = build_sample_document_view(sample_profile(), type);
    view.party.name = party_name;
    if (lang == "ar") view.values.notes = "Sample تقديراً لجهودكم المتميزة طوال العام";
    auto doc = testing::compile_or_fail(
        generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup);
    if (!doc) return 0.0;
    keep_pdf(*doc, "certificate-gap-" + std::string(lang) + "-" + std::to_string(party_name.size()));
    // The certificate's text opens with the sample's notes.
    const LineEdges edges = edges_above(*doc, "Sample");
    EXPECT_GT(edges.top, 0) << lang << " " << party_name;
    return edges.top - edges.above_bottom;
  };
  const double english = gap("en", "Maria Lopez");
  EXPECT_GT(english, 15);
  EXPECT_NEAR(gap("ar", "مريم الحسن"), english, 2);
  // A Latin name is shorter than the room made for an Arabic one: never
  // closer to the text.
  EXPECT_GE(gap("ar", "Maria Lopez"), english);
}

}  // namespace
}  // namespace quorvane
