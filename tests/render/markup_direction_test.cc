// Directions on typeset pages: an issued page and its preview are the same
// page, text the user wrote reads in its own direction, and the built-in
// layouts fit Letter paper. Typeset for real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "docview/sample_view.h"
#include "model/builtin_layouts.h"
#include "render/fit.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/markup_typeset.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

using testing::contains;
using testing::keep_pdf;
using testing::sample_profile;

// One laid-out text run and where the page puts it.
struct Placed {
  std::string text;
  double x = 0;
  double y = 0;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << '"' << p.text << "\" at " << p.x << ", " << p.y;
}

std::string attribute(std::string_view tag, std::string_view name) {
  std::string key(" ");
  key.append(name);
  key.append("=\"");
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

// The offset a group's transform adds: translate(x,y) or the last two
// numbers of matrix(...); scales move nothing.
void add_offset(const std::string& transform, double& x, double& y) {
  double a[6] = {0, 0, 0, 0, 0, 0};
  if (transform.starts_with("translate(")) {
    std::sscanf(transform.c_str(), "translate(%lf,%lf", &a[0], &a[1]);
    x += a[0];
    y += a[1];
  } else if (transform.starts_with("matrix(")) {
    std::sscanf(transform.c_str(), "matrix(%lf,%lf,%lf,%lf,%lf,%lf", &a[0], &a[1], &a[2], &a[3],
                &a[4], &a[5]);
    x += a[4];
    y += a[5];
  }
}

// Every text run of one page's SVG with the position its groups give it, in
// page order: the engine's text items with their places.
std::vector<Placed> placed_texts(const std::string& svg) {
  struct Open {
    double x, y;
    bool text;
  };
  std::vector<Placed> out;
  std::vector<Open> stack{{0, 0, false}};
  bool in_text_run = false;
  std::size_t pos = 0;
  while ((pos = svg.find('<', pos)) != std::string::npos) {
    const std::size_t end = svg.find('>', pos);
    if (end == std::string::npos) break;
    const std::string_view tag(svg.data() + pos, end - pos + 1);
    if (in_text_run && !tag.starts_with("</h5:div")) {
      pos = end + 1;
      continue;
    }
    if (tag.starts_with("<g")) {
      Open g = stack.back();  // groups inside a text run belong to it
      add_offset(attribute(tag, "transform"), g.x, g.y);
      if (attribute(tag, "class") == "typst-text") {
        g.text = true;
        out.push_back({"", g.x, g.y});
      }
      if (!tag.ends_with("/>")) stack.push_back(g);
    } else if (tag.starts_with("</g")) {
      if (stack.size() > 1) stack.pop_back();
    } else if (tag.starts_with("<h5:div") && attribute(tag, "class") == "tsel") {
      const std::size_t next_tag = svg.find('<', end + 1);
      if (!out.empty() && stack.back().text)
        out.back().text += svg.substr(end + 1, next_tag - end - 1);
      in_text_run = true;
    } else if (tag.starts_with("</h5:div")) {
      in_text_run = false;
    }
    pos = end + 1;
  }
  return out;
}

std::vector<std::vector<Placed>> placed_pages(const CompiledDocument& doc) {
  std::vector<std::vector<Placed>> pages;
  auto svgs = render_pages_to_svg(doc);
  EXPECT_TRUE(svgs.has_value());
  if (!svgs) return pages;
  for (const std::string& svg : *svgs) pages.push_back(placed_texts(svg));
  return pages;
}

const Placed* find_run(const std::vector<Placed>& page, std::string_view starts_with) {
  for (const Placed& p : page) {
    if (p.text.starts_with(starts_with)) return &p;
  }
  return nullptr;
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

DocumentView sample_view(BuiltinType kind, std::string_view lang) {
  DocType type;
  type.name = builtin_kind_label(kind, lang);
  type.purpose = purpose_of(kind);
  return build_sample_document_view(sample_profile(), type);
}

// What issuing hands the markup: the archival flag on, the product and the
// number as metadata. The preview hands it the layout as stored and no
// metadata.
std::string issued_markup(Layout layout, const DocumentView& view) {
  layout.archival_pdf = true;
  return generate_document_markup(
             layout, view, MarkImages{.no_placeholders = true},
             PdfDocumentInfo{.keywords = {"Quorvane", "quorvane-ref:x"}, .title = "SAMPLE-001"})
      .markup;
}

std::string preview_markup(const Layout& layout, const DocumentView& view) {
  return generate_document_markup(layout, view, MarkImages{.no_placeholders = true}, {}).markup;
}

// Every kind in Arabic, on a left-to-right and a right-to-left page: the
// issued page sets every text run where the preview the user approved sets
// it, and its table keeps the column order of the page's direction (the
// amount at the right on a left-to-right page, at the left on a
// right-to-left one).
TEST(MarkupDirection, IssuedArabicPagesAreTheirPreviews) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (Dir dir : {Dir::ltr, Dir::rtl}) {
      const std::string where = std::string(enum_name(kind)) + "-ar-" + std::string(enum_name(dir));
      SCOPED_TRACE(where);
      Layout layout = build_localized_builtin_layout(kind, Paper::A4, "ar");
      layout.dir = dir;
      DocumentView view = sample_view(kind, "ar");
      view.values.notes = "شكرا لتعاملكم معنا.";
      auto issued = testing::compile_or_fail(issued_markup(layout, view));
      auto preview = testing::compile_or_fail(preview_markup(layout, view));
      if (!issued || !preview) continue;
      keep_pdf(*issued, "issued-" + where);
      keep_pdf(*preview, "preview-" + where);
      const auto issued_pages = placed_pages(*issued);
      const auto preview_pages = placed_pages(*preview);
      ASSERT_EQ(issued_pages.size(), preview_pages.size());
      for (std::size_t i = 0; i < issued_pages.size(); ++i) {
        EXPECT_FALSE(issued_pages[i].empty());
        EXPECT_EQ(issued_pages[i], preview_pages[i]) << "page " << i + 1;
      }
      if (kind != BuiltinType::invoice) continue;
      const Placed* description = find_run(issued_pages[0], "Consulting");
      const Placed* amount = find_run(issued_pages[0], "150.00");
      ASSERT_TRUE(description && amount);
      EXPECT_EQ(description->x < amount->x, dir == Dir::ltr) << *description << " " << *amount;
    }
  }
  // The issued PDF is still archival, with the document's language.
  Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, "ar");
  auto issued =
      testing::compile_or_fail(issued_markup(layout, sample_view(BuiltinType::invoice, "ar")));
  ASSERT_TRUE(issued.has_value());
  auto pdf = export_pdf_bytes(*issued, "x", PdfTimestamp{1767225600}, Archival::Yes);
  ASSERT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error().front());
  const std::string bytes(pdf->begin(), pdf->end());
  EXPECT_TRUE(contains(bytes, "/Lang (ar)")) << "no document language";
}

// One word as pdftotext sees it on the page (its letters in visual order).
struct PdfWord {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

std::ostream& operator<<(std::ostream& os, const PdfWord& w) {
  return os << '"' << w.text << "\" " << w.x_min << ".." << w.x_max << ", " << w.y_min;
}

std::vector<PdfWord> pdf_words(const CompiledDocument& doc) {
  std::vector<PdfWord> out;
  char name[] = "/tmp/qv-direction-test-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  if (fd < 0) return out;
  close(fd);
  if (testing::write_pdf(doc, name)) {
    auto [rc, xml] = testing::run_command(std::string("pdftotext -bbox -enc UTF-8 ") + name + " -");
    EXPECT_EQ(rc, 0) << xml;
    std::size_t pos = 0;
    while ((pos = xml.find("<word ", pos)) != std::string::npos) {
      const std::size_t open_end = xml.find('>', pos);
      const std::size_t end_tag = xml.find("</word>", open_end);
      if (open_end == std::string::npos || end_tag == std::string::npos) break;
      const std::string_view tag(xml.data() + pos, open_end - pos + 1);
      out.push_back({xml.substr(open_end + 1, end_tag - open_end - 1),
                     std::stod(attribute(tag, "xMin")), std::stod(attribute(tag, "yMin")),
                     std::stod(attribute(tag, "xMax")), std::stod(attribute(tag, "yMax"))});
      pos = end_tag;
    }
  }
  unlink(name);
  return out;
}

// The words inside a block's box on the first page, left to right.
std::vector<PdfWord> words_in(const std::vector<PdfWord>& words, const Block& b) {
  std::vector<PdfWord> out;
  for (const PdfWord& w : words) {
    const double middle = (w.y_min + w.y_max) / 2;
    if (middle > b.y && middle < b.y + b.h) out.push_back(w);
  }
  std::sort(out.begin(), out.end(),
            [](const PdfWord& a, const PdfWord& b) { return a.x_min < b.x_min; });
  return out;
}

Block& block_of(Layout& layout, BlockKind kind) {
  return *std::find_if(layout.blocks.begin(), layout.blocks.end(),
                       [&](const Block& b) { return b.kind == kind; });
}

// A sentence on one line inside its block: every word within the box, the
// full stop at the end the sentence's direction gives it.
void expect_sentence_line(const std::vector<PdfWord>& words, const Block& b, Dir dir) {
  SCOPED_TRACE(b.id);
  ASSERT_FALSE(words.empty());
  for (const PdfWord& w : words) {
    EXPECT_GE(w.x_min, b.x - 0.5) << w;
    EXPECT_LE(w.x_max, b.x + b.w + 0.5) << w;
  }
  const PdfWord& end = dir == Dir::rtl ? words.front() : words.back();
  EXPECT_TRUE(contains(end.text, ".")) << end;
}

// Text the user wrote reads in its own direction whatever the labels' or
// the block's: an Arabic note and an Arabic payment note end with their full
// stop at their left end and keep the IBAN inside them in order, between
// the sentence's start at the right and its end at the left; an English note
// in a right-to-left block ends at its right.
TEST(MarkupDirection, FreeTextReadsInItsOwnDirection) {
  for (std::string lang : {"ar", "en"}) {
    SCOPED_TRACE(lang);
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, lang);
    Block& payment = block_of(layout, BlockKind::payment_note);
    Block& notes = block_of(layout, BlockKind::notes);
    payment.props.labels["heading"] = "";
    notes.props.labels["heading"] = "";
    // Kept in their boxes on the first page (the last page's blocks under
    // the table follow the flow instead), so that their words are found there.
    payment.repeat = Repeat::first;
    notes.repeat = Repeat::first;
    DocumentView view = sample_view(BuiltinType::invoice, lang);
    view.issuer.payment_note = "يرجى التحويل إلى IBAN DE89 3704 0044 0532 0130 00 مع الشكر.";
    view.values.notes = "شكرا لتعاملكم معنا.";
    auto doc = testing::compile_or_fail(issued_markup(layout, view));
    ASSERT_TRUE(doc.has_value());
    keep_pdf(*doc, "free-text-" + lang);
    const std::vector<PdfWord> words = pdf_words(*doc);
    expect_sentence_line(words_in(words, notes), notes, Dir::rtl);

    const std::vector<PdfWord> line = words_in(words, payment);
    expect_sentence_line(line, payment, Dir::rtl);
    const std::vector<std::string> iban{"IBAN", "DE89", "3704", "0044", "0532", "0130", "00"};
    auto first =
        std::find_if(line.begin(), line.end(), [](const PdfWord& w) { return w.text == "IBAN"; });
    ASSERT_NE(first, line.end());
    ASSERT_LE(static_cast<std::size_t>(line.end() - first), line.size());
    ASSERT_GE(static_cast<std::size_t>(line.end() - first), iban.size() + 1)
        << "the sentence starts right of the IBAN";
    ASSERT_GE(first - line.begin(), 1) << "and ends left of it";
    for (std::size_t i = 0; i < iban.size(); ++i) EXPECT_EQ(first[i].text, iban[i]);
  }

  Layout layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  Block& notes = block_of(layout, BlockKind::notes);
  notes.props.dir = TextDir::rtl;
  notes.props.labels["heading"] = "";
  notes.repeat = Repeat::first;
  DocumentView view = sample_view(BuiltinType::invoice, "en");
  view.values.notes = "Thank you for your business.";
  auto doc = testing::compile_or_fail(issued_markup(layout, view));
  ASSERT_TRUE(doc.has_value());
  const std::vector<PdfWord> line = words_in(pdf_words(*doc), notes);
  expect_sentence_line(line, notes, Dir::ltr);
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(line.front().text, "Thank");
}

// A word too long for its block breaks inside it and keeps its lines: each
// of its parts stands at the top of the words beside it, in the party block
// as in a line's description, on pages of both directions, and reads in its
// order inside right-to-left text too.
TEST(MarkupDirection, ABrokenWordStandsOnItsLines) {
  const std::string word = "Donaudampfschifffahrtsgesellschaftskapitaenswitwe";
  for (std::string lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, lang);
    DocumentView view = sample_view(BuiltinType::invoice, lang);
    view.party.name = "Carter " + word + " Ltd";
    view.lines.front().line.description = "Carter " + word + word + " Ltd";
    // Inside right-to-left text the broken word still reads from its start.
    view.lines.back().line.description = "وصف " + word + word + " نهاية";
    auto doc = testing::compile_or_fail(issued_markup(layout, view));
    ASSERT_TRUE(doc.has_value());
    keep_pdf(*doc, "broken-word-" + lang);
    const std::vector<PdfWord> words = pdf_words(*doc);
    int parts = 0;
    for (const PdfWord& carter : words) {
      if (carter.text != "Carter") continue;
      // The two lines the name takes: every word of one line has one top.
      std::vector<PdfWord> name;
      for (const PdfWord& w : words) {
        if (w.y_min > carter.y_min - 6 && w.y_min < carter.y_min + 20 && std::abs(w.x_min - carter.x_min) < 260 &&
            (w.x_min > 300) == (carter.x_min > 300) && static_cast<unsigned char>(w.text[0]) < 0x80) {
          name.push_back(w);
        }
      }
      for (const PdfWord& a : name) {
        for (const PdfWord& b : name) {
          if (std::abs(a.y_min - b.y_min) < 6) {
            EXPECT_NEAR(a.y_min, b.y_min, 0.3) << a << " / " << b;
          }
        }
      }
      parts += static_cast<int>(std::count_if(name.begin(), name.end(), [&](const PdfWord& w) {
        return w.text.size() < word.size() && contains(word + word, w.text);
      }));
    }
    EXPECT_GE(parts, 3) << "the word breaks in the party block and in the line";
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const PdfWord& w) { return w.text.starts_with("Donaudampf"); }),
              3)
        << "each broken word reads from its start";
  }
}

// Every kind typeset on Letter, in one language and in two: each block as
// the page places it (those after the table at their measured height) stays
// on the page and above the footer band, where "Page 1 of 1" is printed.
TEST(MarkupDirection, BuiltInLayoutsFitLetterPaper) {
  struct Languages {
    std::string label;
    std::optional<std::string> second;
  };
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (const Languages& langs : {Languages{"en", std::nullopt}, Languages{"ar", "en"}}) {
      const std::string where = std::string(enum_name(kind)) + "-letter-" + langs.label +
                                (langs.second ? "-" + *langs.second : "");
      SCOPED_TRACE(where);
      Layout layout = build_localized_builtin_layout(kind, Paper::Letter, langs.label);
      layout.second_lang = langs.second;
      DocumentView view = sample_view(kind, langs.label);
      auto doc = testing::compile_or_fail(issued_markup(layout, view));
      if (!doc) continue;
      keep_pdf(*doc, where);
      EXPECT_EQ(doc->page_count(), 1u);
      auto rects = collect_block_rects(*doc, layout);
      ASSERT_TRUE(rects.has_value());
      EXPECT_FALSE(rects->empty());
      const double footer_top = 792 - layout.footer.h_pt;
      for (const BlockRect& r : *rects) {
        SCOPED_TRACE(r.block_id);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, 612);
        EXPECT_LE(r.y + r.h, footer_top);
      }
    }
  }
}

// Figures line up by their right edges in both directions: the decimals of
// every numeric column, header included, stand one under the other on a
// right-to-left table as on a left-to-right one.
TEST(MarkupDirection, TableFiguresAlignRightInBothDirections) {
  for (Dir dir : {Dir::ltr, Dir::rtl}) {
    SCOPED_TRACE(enum_name(dir));
    Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, "ar");
    layout.dir = dir;
    DocumentView view = sample_view(BuiltinType::invoice, "ar");
    view.lines = {testing::view_line("Consulting", 3000, 8400, 25200),
                  testing::view_line("Binders", 12000, 10200, 122400)};
    auto doc = testing::compile_or_fail(issued_markup(layout, view));
    ASSERT_TRUE(doc.has_value());
    const std::vector<PdfWord> words = pdf_words(*doc);
    const auto right_of = [&](std::string_view text) {
      const auto w = std::find_if(words.begin(), words.end(), [&](const PdfWord& x) { return x.text == text; });
      EXPECT_NE(w, words.end()) << text;
      return w == words.end() ? 0.0 : w->x_max;
    };
    EXPECT_NEAR(right_of("252.00"), right_of("1,224.00"), 0.5);
    EXPECT_NEAR(right_of("30"), right_of("120"), 0.5);
  }
}

// Figures whose thousands stand apart by a space read in their own order on
// a right-to-left page: "3 000,00", never "000,00 3", in the rows and the
// totals alike.
TEST(MarkupDirection, SpaceGroupedFiguresKeepTheirOrderRightToLeft) {
  Layout layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, "ar");
  layout.dir = Dir::rtl;
  DocumentView view = sample_view(BuiltinType::invoice, "ar");
  view.number_style_sample = "1 234,56";
  view.lines = {testing::view_line("Consulting", 1000, 300000, 300000, 0)};
  view.totals = Totals{.net = 300000, .discount = 0, .tax = 0, .gross = 300000,
                       .breakdown = {{.rate = 0, .net = 300000, .tax = 0}}};
  auto doc = testing::compile_or_fail(issued_markup(layout, view));
  ASSERT_TRUE(doc.has_value());
  keep_pdf(*doc, "space-grouped-ar");
  const std::vector<PdfWord> words = pdf_words(*doc);
  std::size_t pairs = 0;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const PdfWord& a = words[i];
    if (a.text != "3") continue;
    // The group after "3" on the same line stands to its right.
    for (const PdfWord& b : words) {
      if (b.text != "000,00" || std::abs(b.y_min - a.y_min) > 1) continue;
      ++pairs;
      EXPECT_LT(a.x_max, b.x_min) << a << " " << b;
    }
  }
  EXPECT_GE(pairs, 2u) << "the row's amount and the totals'";
}

}  // namespace
}  // namespace quorvane
