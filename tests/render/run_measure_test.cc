// The run measure against the engine: what it finds for a run is what the
// engine sets, for the Latin texts it decides about, and never less for
// Arabic.
#include "render/run_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/fit.h"
#include "render/markup_typeset.h"
#include "render/typst_src/text.h"

namespace quorvane {
namespace {

struct Sample {
  std::string text;
  RunWeight weight = RunWeight::regular;
};

// The widths the engine sets the runs at, in pt at 10 pt, each with the
// page's fonts and edges.
std::vector<double> set_widths(const std::vector<Sample>& runs) {
  std::string markup =
      "#set text(font: (\"Noto Sans\", \"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans "
      "Math\"), fallback: false, size: 10pt)\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    markup += "#context [#metadata((id: \"" + std::to_string(i) +
              "\", natural_h: 0, natural_w: measure(text(weight: \"" +
              (runs[i].weight == RunWeight::bold ? "bold" : "regular") + "\")[";
    push_typst_text_literal(markup, runs[i].text);
    markup += "]).width / 1pt)) <r" + std::to_string(i) + ">]\n";
  }
  std::vector<double> out(runs.size(), -1);
  auto doc = testing::compile_or_fail(markup);
  if (!doc) return out;
  auto measured = read_block_measurements(*doc);
  EXPECT_TRUE(measured.has_value());
  if (!measured) return out;
  for (const BlockMeasurement& m : *measured) out[std::stoul(m.id)] = m.natural_w;
  return out;
}

TEST(RunMeasure, FindsTheWidthTheEngineSets) {
  const RunMeasure& measure = RunMeasure::builtin();
  const std::vector<Sample> latin{
      {"accounts.payable.department@long-domain-name.example.fr"},
      {"https://www.example.test/invoices/2026/INV-0042"},
      {"Compagnie Internationale de Services Logistiques"},
      {"FR7630006000011234567890189"},
      {"+33 4 00 00 00 00"},
      {"Straße Ærøskøbing œuvre"},
      {"Invoice INV-0042", RunWeight::bold},
      {"Total €1,234.56 ✓ ∑"},
  };
  const std::vector<double> set = set_widths(latin);
  for (std::size_t i = 0; i < latin.size(); ++i) {
    SCOPED_TRACE(latin[i].text);
    const double found = measure.width_pt(latin[i].text, 10, latin[i].weight);
    EXPECT_GT(set[i], 10);
    EXPECT_NEAR(found, set[i], set[i] * 0.02);
  }
  // Arabic letters joined are narrower than each measured alone.
  const std::vector<Sample> arabic{{"شركة النور للتجارة"}, {"مع خالص التحيات"}};
  const std::vector<double> arabic_set = set_widths(arabic);
  for (std::size_t i = 0; i < arabic.size(); ++i) {
    EXPECT_GE(measure.width_pt(arabic[i].text, 10), arabic_set[i]) << arabic[i].text;
  }
}

TEST(RunMeasure, WidestRunBreaksWhereALineMay) {
  const RunMeasure& m = RunMeasure::builtin();
  const double ab = m.width_em("ab");
  EXPECT_DOUBLE_EQ(m.width_em("a\u200bb\n"), ab);  // zero-width and control characters add nothing
  EXPECT_DOUBLE_EQ(m.widest_run_em("x ab\u200bx\tab"), ab);
  EXPECT_DOUBLE_EQ(m.widest_run_em("ab\u00a0ab"), 2 * ab + m.advance_em(U'\u00a0'));
  EXPECT_DOUBLE_EQ(m.widest_run_em(""), 0);
  EXPECT_GT(m.width_em("ab", RunWeight::bold), ab);
  // A character no font has still takes room: the missing glyph's.
  EXPECT_GT(m.advance_em(U'\U0001F600'), 0.2);
  EXPECT_GT(m.width_em("\xff"), 0.2);  // a malformed byte reads as U+FFFD
}

}  // namespace
}  // namespace quorvane
