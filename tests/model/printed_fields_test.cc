// Which of a document's own fields a layout prints: only what the page
// draws counts, by a meta block's list, an estimate's standing validity,
// or a token in a text the page resolves.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/builtin_layouts.h"
#include "model/printed_fields.h"

namespace quorvane {
namespace {

Block block(BlockKind kind, std::string text = "") {
  Block b = make_block("b", kind, 0, 0, 100, 20, 1, Repeat::first);
  // An empty text leaves the block's text as make_block set it, so a block can be built without
  // touching that property.
  if (!text.empty()) b.props.text = std::move(text);
  return b;
}

Block meta(std::vector<std::string> fields) {
  Block b = block(BlockKind::meta);
  b.props.fields = std::move(fields);
  return b;
}

Layout with(std::vector<Block> blocks) {
  Layout l;
  l.blocks = std::move(blocks);
  return l;
}

TEST(PrintedFieldsTest, OnlyWhatThePageDrawsPrints) {
  // Lists the right field, so the hidden flag alone must keep it from printing.
  Block hidden = meta({"due_date"});
  hidden.hidden = true;
  // A block anchored after the table counts only if the layout has a line table; the table of
  // cases tries it both with and without one.
  Block anchored = meta({"due_date"});
  anchored.anchor = Anchor::after_table;
  Layout banded;
  banded.footer = Band{.h_pt = 20, .text = "Due {{due_date}}"};
  Layout empty_band;
  empty_band.footer = Band{.h_pt = 0, .text = "Due {{due_date}}"};
  Layout second = with({block(BlockKind::custom, "Ref")});
  // The second texts are keyed by block id, so the id has to match the "c1" of the next line; the
  // helper would leave it as "b".
  second.blocks[0].id = "c1";
  second.second_texts = {{"c1", "{{due_date}}"}};
  Layout second_shown = second;
  // Differs from the layout above only in its second language, which is what makes the second text
  // count.
  second_shown.second_lang = "fr";

  struct Case {
    const char* what;
    Layout layout;
    bool prints;
  };
  const std::vector<Case> cases = {
      {"a meta block that lists it", with({meta({"number", "due_date"})}), true},
      {"a meta block that lists others", with({meta({"number", "valid_until"})}), false},
      {"a meta block without a list", with({block(BlockKind::meta)}), false},
      {"a hidden meta block", with({hidden}), false},
      {"an anchored block without a line table", with({anchored}), false},
      {"an anchored block after a line table", with({anchored, block(BlockKind::line_table)}), true},
      {"a custom text naming its token", with({block(BlockKind::custom, "Pay by {{due_date}}.")}), true},
      {"a title naming its token", with({block(BlockKind::title, "{{due_date}}")}), true},
      {"a token with blanks is no token", with({block(BlockKind::custom, "{{ due_date }}")}), false},
      {"a longer name is another token", with({block(BlockKind::custom, "{{due_dates}}")}), false},
      {"a notes block's text is not resolved", with({block(BlockKind::notes, "{{due_date}}")}), false},
      {"a footer band naming it", banded, true},
      {"a band without height", empty_band, false},
      {"a second text without a second language", second, false},
      {"a second text beside the first", second_shown, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout_prints_field(c.layout, Purpose::sales, "due_date"), c.prints) << c.what;
  }
  // Being listed in a meta block is not enough: a name that is no known field never prints.
  EXPECT_FALSE(layout_prints_field(with({meta({"color"})}), Purpose::sales, "color"));
}

TEST(PrintedFieldsTest, AnEstimatePrintsItsValidityInAnyMetaBlock) {
  const Layout layout = with({meta({"number"})});
  // The meta block lists only the number, yet an estimate prints its validity there. The same
  // layout for a sale does not, and an estimate without a meta block has nowhere to show it.
  EXPECT_TRUE(layout_prints_field(layout, Purpose::estimate, "valid_until"));
  EXPECT_FALSE(layout_prints_field(layout, Purpose::sales, "valid_until"));
  EXPECT_FALSE(layout_prints_field(with({block(BlockKind::notes)}), Purpose::estimate, "valid_until"));
}

TEST(PrintedFieldsTest, ASignatureIsADrawnSignatureBlock) {
  Block hidden = block(BlockKind::signature);
  hidden.hidden = true;
  EXPECT_TRUE(layout_prints_signature(with({block(BlockKind::signature)})));
  // Neither a hidden signature nor a stamp counts.
  EXPECT_FALSE(layout_prints_signature(with({hidden, block(BlockKind::stamp)})));
  EXPECT_TRUE(printed_fields_of(build_builtin_layout(BuiltinType::letter, std::nullopt), Purpose::other).signature);
  EXPECT_FALSE(printed_fields_of(build_builtin_layout(BuiltinType::invoice, std::nullopt), Purpose::sales).signature);
}

TEST(PrintedFieldsTest, TheAnswerNamesEveryValueTypedInABox) {
  const PrintedFields printed = printed_fields_of(with({meta({"number", "due_date", "reference"})}), Purpose::sales);
  // The map also holds the fields that do not print, with false, so a forgotten key fails the
  // comparison. Its comparator is part of the type and must match that of the answer's map for the
  // two to compare.
  const std::map<std::string, bool, std::less<>> expected = {
      {"due_date", true}, {"reference", true}, {"supply_date", false}, {"valid_until", false}};
  EXPECT_EQ(printed.fields, expected);
  EXPECT_TRUE(printed.prints("due_date"));
  // The number is listed but typed in no box, so it is not answered.
  EXPECT_FALSE(printed.prints("number"));
  // An unknown name gives false instead of an error.
  EXPECT_FALSE(printed.prints("color"));
}

}  // namespace
}  // namespace quorvane
