/*
 * Checks that a label set's maps are written to JSON in byte order of their keys, and that the
 * UTF-8 check accepts well-formed text and refuses broken sequences. The two tests share no state.
 */
#include <gtest/gtest.h>

#include "model/labels.h"
#include "util/utf8.h"

namespace quorvane {
namespace {

TEST(LabelSetJson, LabelSetMapsInByteOrder) {
  LabelSet s{.lang = "fr",
             .party_heading_purchase_order = "Fournisseur",
             .footer = "Page {{page}} sur {{page_count}}"};
  s.types = {{"invoice", "Facture"}, {"blank", "Vierge"}};
  s.labels["totals"] = {{"total", "Total"}, {"net", "HT"}};
  s.labels["issuer"] = {{"heading", "De"}};
  // Z is 0x5A, l is 0x6C and é starts with 0xC3, so the output runs Z, letter, ét; a dictionary
  // order would put ét before letter.
  s.party_heading_overrides = {{"\xC3\xA9t", "x"}, {"letter", "À"}, {"Z", "z"}};
  EXPECT_EQ(
      json::to_json(s),
      R"({"lang":"fr","types":{"blank":"Vierge","invoice":"Facture"},)"
      R"("labels":{"issuer":{"heading":"De"},"totals":{"net":"HT","total":"Total"}},)"
      R"("party_heading_purchase_order":"Fournisseur",)"
      R"("party_heading_overrides":{"Z":"z","letter":"À","ét":"x"},"footer":"Page {{page}} sur {{page_count}}"})");
}

TEST(Utf8Check, RefusesEveryIllFormedSequence) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Testing for continuation bytes alone is not enough: after E0, ED and F4 the second byte has a
  // narrower range. ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000.
  constexpr Case kCases[] = {
      {.text = "", .valid = true},
      {.text = "plain", .valid = true},
      {.text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", .valid = true},  // é € 😀
      {.text = "\xF4\x8F\xBF\xBF", .valid = true},                      // U+10FFFF
      {.text = "\x80", .valid = false},                                 // lone continuation
      {.text = "\xC3", .valid = false},                                 // truncated
      {.text = "\xC0\xAF", .valid = false},                             // overlong "/"
      {.text = "\xE0\x80\xAF", .valid = false},                         // overlong
      {.text = "\xED\xA0\x80", .valid = false},                         // surrogate
      {.text = "\xF4\x90\x80\x80", .valid = false},                     // above U+10FFFF
      {.text = "\xE2\x82", .valid = false},                             // truncated at the end
      {.text = "\xE2\x28\xA1", .valid = false},                         // bad continuation
  };
  // testing is gtest's namespace here; including json_roads.h would bring in quorvane::testing,
  // which hides it.
  for (const Case& c : kCases)
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace quorvane
