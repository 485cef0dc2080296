// Issuing and the preview typeset a document once: the probes come from the
// compile that makes the pages, the preview's laid-out text from its one
// drawing, and an issue reads the laid-out text only when a glyph may be
// missing. Over the sample document of every built-in kind in every label
// language, plain and strained (text the fonts cannot show, a note that
// overflows its box, an invisible mark no font covers), what they answer
// equals what the markup alone gives when the probes come from a second
// compile and the missing glyphs from the drawn pages' text: the same PDF
// bytes, the same warnings in the same order, the same rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docview/sample_view.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "pdfstore/issue.h"
#include "pdfstore/preview.h"
#include "render/fit.h"
#include "render/labels.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

TypesettingWorld& world() {
  static const std::shared_ptr<TypesettingWorld> w = new_typst_world();
  return *w;
}

Profile sample_profile() {
  Profile p;
  p.id = "p1";
  p.display_name = "Northwind Studio";
  p.legal_name = "Northwind Studio Ltd";
  p.address.line1 = "12 Harbour Road";
  p.address.city = "Bristol";
  p.tax_id = "GB123456789";
  p.payment_note = "Bank transfer to IBAN GB00 NWBK 6016 1331 9268 19";
  p.currency = "EUR";
  return p;
}

enum class Strain { None, Unshowable, Invisible };

struct Case {
  BuiltinType kind;
  std::string lang;
  Strain strain;
};

std::string where(const Case& c) {
  static constexpr const char* kStrain[] = {"plain", "unshowable", "invisible"};
  return std::string(enum_name(c.kind)) + "-" + c.lang + "-" + kStrain[static_cast<int>(c.strain)];
}

DocumentView view_of(const Case& c) {
  DocType type;
  type.name = builtin_kind_label(c.kind, c.lang);
  type.purpose = builtin_kind_info(c.kind).purpose;
  DocumentView view = build_sample_document_view(sample_profile(), type);
  switch (c.strain) {
    case Strain::None:
      break;
    case Strain::Unshowable:
      // CJK is in none of the fonts; the note runs out of its box (a Latin
      // run too wide for it would break at its edge; an Arabic one is kept
      // joined).
      view.party.name = "Globex 株式会社 Corporation";
      view.values.notes = std::string(60, 'w') + " ";
      for (int i = 0; i < 400; ++i) *view.values.notes += "\u0646";
      break;
    case Strain::Invisible:
      // A Mongolian variation selector: no font covers it, and the engine
      // draws nothing for it, so the archival export does not refuse it.
      view.party.name = "Globex\u180B Corporation";
      break;
  }
  return view;
}

// The warnings of the markup alone: its findings, the size warnings of the
// probes a second compile reads, "missing_glyphs" from the drawn text.
std::vector<LayoutIssue> two_pass_warnings(const DocumentMarkup& markup, const CompiledDocument& doc,
                                           const Layout& layout) {
  std::vector<LayoutIssue> out = markup.issues;
  auto measured = read_block_measurements(doc);
  EXPECT_TRUE(measured.has_value());
  if (measured) append_fit_warnings(out, size_warnings(*measured, layout));
  auto frames = document_page_frames(doc);
  EXPECT_TRUE(frames.has_value());
  if (!frames) return out;
  if (auto c = first_missing_glyph(*frames, world_book(world()))) out.push_back(missing_glyph_warning(*c));
  return out;
}

bool has_code(const std::vector<LayoutIssue>& warnings, LayoutIssueCode code) {
  for (const LayoutIssue& w : warnings) {
    if (w.code == code) return true;
  }
  return false;
}

// The selectable text runs of a page SVG (the glyph outlines are named in no
// fixed order from one drawing to the next, so pages are compared by text).
std::vector<std::string> text_layer(const std::string& svg) {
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

std::vector<Case> every_case() {
  std::vector<Case> out;
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (const char* lang : {"en", "ar", "es", "fr"}) {
      for (Strain s : {Strain::None, Strain::Unshowable, Strain::Invisible}) out.push_back({kind, lang, s});
    }
  }
  return out;
}

const MarkImages kNoImages{.no_placeholders = true};
constexpr PdfTimestamp kWhen{1767225600};

TEST(TypesetOnce, IssueGivesThePdfAndWarningsOfTheMarkupAlone) {
  int unshowable = 0, invisible = 0, overflowing = 0;
  for (const Case& c : every_case()) {
    SCOPED_TRACE(where(c));
    const Layout base = build_localized_builtin_layout(c.kind, Paper::A4, c.lang);
    const DocumentView view = view_of(c);
    const PdfDocumentInfo info = build_pdf_document_info("p1", "SAMPLE-001", std::nullopt);

    Layout once_layout = base;
    once_layout.archival_pdf = true;
    auto once = typeset_issue_pdf(world(), once_layout, view, kNoImages, info, "quorvane-d1", kWhen);
    ASSERT_TRUE(once.has_value()) << once.error().text();

    // The markup alone, archival first and plain when the engine refuses.
    Layout layout = base;
    layout.archival_pdf = true;
    // An issue reports the empty issuer fields a reader needs.
    DocumentMarkup markup =
        generate_document_markup(layout, view, kNoImages, info, EmptyFieldCheck::identity_fields);
    auto doc = compile_typst_markup(world(), markup.markup);
    ASSERT_TRUE(doc.has_value());
    auto pdf = export_pdf_bytes(*doc, "quorvane-d1", kWhen, Archival::Yes);
    if (!pdf) {
      layout.archival_pdf = false;
      markup = generate_document_markup(layout, view, kNoImages, info, EmptyFieldCheck::identity_fields);
      doc = compile_typst_markup(world(), markup.markup);
      ASSERT_TRUE(doc.has_value());
      pdf = export_pdf_bytes(*doc, "quorvane-d1", kWhen, Archival::No);
      ASSERT_TRUE(pdf.has_value());
    }
    const std::vector<LayoutIssue> expected = two_pass_warnings(markup, *doc, layout);

    EXPECT_EQ(once_layout.archival_pdf, layout.archival_pdf);
    EXPECT_TRUE(once->pdf == *pdf) << "the PDFs differ";
    EXPECT_EQ(once->warnings, expected);
    const bool missing = has_code(expected, LayoutIssueCode::missing_glyphs);
    unshowable += c.strain == Strain::Unshowable && missing;
    invisible += c.strain == Strain::Invisible && missing && layout.archival_pdf;
    overflowing += has_code(expected, LayoutIssueCode::overflow) || has_code(expected, LayoutIssueCode::overflow_x);
  }
  // The strained documents do exercise what they are there for: a glyph
  // missing from a plain PDF, one missing from an archival PDF, overflow.
  EXPECT_GT(unshowable, 0);
  EXPECT_GT(invisible, 0);
  EXPECT_GT(overflowing, 0);
}

TEST(TypesetOnce, PreviewGivesTheRectanglesWarningsAndPagesOfTheMarkupAlone) {
  for (const Case& c : every_case()) {
    SCOPED_TRACE(where(c));
    const Layout layout = build_localized_builtin_layout(c.kind, Paper::A4, c.lang);
    const DocumentView view = view_of(c);
    const PreviewJob job{.layout = layout, .view = view, .images = kNoImages, .info = {}, .pages = PreviewPages::First};
    auto once = typeset_preview(world(), job);
    ASSERT_TRUE(once.has_value()) << once.error().text();

    const DocumentMarkup markup = generate_document_markup(layout, view, kNoImages, {});
    auto doc = compile_typst_markup(world(), markup.markup);
    ASSERT_TRUE(doc.has_value());
    auto measured = read_block_measurements(*doc);
    ASSERT_TRUE(measured.has_value());
    auto pages = render_pages_to_svg(*doc);
    ASSERT_TRUE(pages.has_value());

    EXPECT_EQ(once->warnings, two_pass_warnings(markup, *doc, layout));
    EXPECT_EQ(once->block_rects, block_rects(*measured, layout));
    EXPECT_EQ(once->page_count, doc->page_count());
    ASSERT_EQ(once->svg_pages.size(), 1u);
    ASSERT_FALSE(pages->empty());
    EXPECT_EQ(text_layer(once->svg_pages[0]), text_layer(pages->front()));
  }
}

}  // namespace
}  // namespace quorvane
