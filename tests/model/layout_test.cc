/*
 * Pins the enum names, defaults and number checks of Layout, and the English labels of the block
 * kinds. The enum tests turn values into names and names into values. The finite-number test
 * spoils one field of a good layout at a time and expects the path of that field in reply. The
 * label tests compare complete maps, so an extra or missing key fails them just as a wrong text
 * does.
 */
#include "model/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/layout_labels.h"

namespace quorvane {
namespace {

TEST(LayoutEnums, NamesAreExactAndInDeclarationOrder) {
  EXPECT_EQ(enum_name(Paper::A4), "A4");
  EXPECT_EQ(enum_from_name<Paper>("Letter"), Paper::Letter);
  // Lookup goes by exact text: a change of case, an empty name and a trailing blank each give
  // nullopt.
  for (std::string_view refused : {"letter", "LETTER", "a4", "", "A4 "}) {
    EXPECT_EQ(enum_from_name<Paper>(refused), std::nullopt) << refused;
  }
  // The enumerator needs its underscore because auto is a C++ keyword; the name text leaves it
  // off.
  EXPECT_EQ(enum_name(TextDir::auto_), "auto");
  EXPECT_EQ(identify_block_kind_variant("tax_breakdown"), BlockKind::tax_breakdown);
  EXPECT_EQ(identify_block_kind_variant("signature"), BlockKind::signature);
  EXPECT_EQ(identify_block_kind_variant("Logo"), std::nullopt);
  EXPECT_EQ(enum_values<BlockKind>().size(), 16u);
}

TEST(Layout, DefaultsAreTheEmptyBandAndProps) {
  const Layout layout;
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(layout.header, (Band{.h_pt = 0, .text = "", .align = Align::left, .size_pt = 0}));
  EXPECT_EQ(layout.hide, (Hide{.totals = false, .prices = false}));
  const Props props = default_block_props();
  EXPECT_FALSE(props.text || props.size_pt || props.bold || props.dir || props.align || props.fields ||
               props.columns || props.widths || props.header_repeat || props.row_inset_pt ||
               props.leading_em || props.rows || props.stroke_pt);
  EXPECT_TRUE(props.labels.empty());
}

TEST(Layout, FindsTheFirstNonFiniteNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    std::string_view path;
    // Every lambda has its own type, so std::function is what lets them share one array.
    std::function<void(Layout&)> spoil;
  };
  const Case cases[] = {
      {"grid_mm", [&](Layout& l) { l.grid_mm = nan; }},
      {"table_top_continuation_pt", [&](Layout& l) { l.table_top_continuation_pt = -inf; }},
      {"header.h_pt", [&](Layout& l) { l.header.h_pt = inf; }},
      {"footer.size_pt", [&](Layout& l) { l.footer.size_pt = nan; }},
      {"blocks[1].w", [&](Layout& l) { l.blocks[1].w = inf; }},
      {"blocks[0].props.size_pt", [&](Layout& l) { l.blocks[0].props.size_pt = nan; }},
      {"blocks[1].props.leading_em", [&](Layout& l) { l.blocks[1].props.leading_em = inf; }},
      {"blocks[1].props.stroke_pt", [&](Layout& l) { l.blocks[1].props.stroke_pt = -inf; }},
  };
  Layout good;
  good.grid_mm = 2;
  // Two blocks, because several cases write to blocks[1].
  good.blocks.resize(2);
  good.blocks[1].props.row_inset_pt = 5;
  // The baseline has to pass first, or the failures below could not be put down to the spoiled
  // field.
  EXPECT_TRUE(layout_numbers_are_finite(good));
  for (const Case& c : cases) {
    // A fresh copy per case keeps one bad number from carrying over into the next.
    Layout bad = good;
    c.spoil(bad);
    EXPECT_EQ(find_non_finite_layout_number(bad), std::string(c.path));
    EXPECT_FALSE(layout_numbers_are_finite(bad));
  }
}

TEST(KindLabels, EnglishDefaultsPerKind) {
  // Six of these eight fields map to an empty text. That still counts as an entry, so leaving the
  // key out would fail the comparison.
  const TextMap party_fields{{"tax_id", "Tax ID"}, {"phone", "Phone"}, {"name", ""},
                             {"legal_name", ""},   {"trading_name", ""}, {"address", ""},
                             {"email", ""},        {"website", ""}};
  auto with_heading = [&](const char* heading) {
    TextMap m = party_fields;
    m["heading"] = heading;
    return m;
  };
  struct Case {
    BlockKind kind;
    TextMap labels;
  };
  const Case cases[] = {
      {BlockKind::issuer, with_heading("From")},
      {BlockKind::party, with_heading("Bill to")},
      {BlockKind::meta,
       {{"number", "No."}, {"issue_date", "Date"}, {"supply_date", "Supply date"},
        {"due_date", "Due date"}, {"valid_until", "Valid until"}, {"reference", "Reference"}}},
      {BlockKind::line_table,
       {{"description", "Description"}, {"qty", "Qty"}, {"unit", "Unit"},
        {"unit_price", "Unit price"}, {"discount", "Discount"}, {"tax_rate", "Tax"},
        {"amount", "Amount"}}},
      {BlockKind::totals,
       {{"subtotal", "Subtotal"}, {"net", "Net"}, {"discount", "Discount"}, {"tax", "Tax"},
        {"gross", "Total"}}},
      {BlockKind::tax_breakdown,
       {{"heading", "Tax summary"}, {"rate", "Rate"}, {"net", "Net"}, {"tax", "Tax"}}},
      {BlockKind::payment_note, {{"heading", "Payment"}}},
      {BlockKind::notes, {{"heading", "Notes"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_kind_label_overrides(c.kind), c.labels) << enum_name(c.kind);
  }
  // These eight kinds and the eight in the table above make up the 16 that the enum test counts,
  // so a new kind belongs in one of the two lists.
  for (BlockKind kind : {BlockKind::logo, BlockKind::title, BlockKind::custom, BlockKind::page_number,
                         BlockKind::rule, BlockKind::spacer, BlockKind::stamp, BlockKind::signature}) {
    EXPECT_TRUE(build_kind_label_overrides(kind).empty()) << enum_name(kind);
  }
}

TEST(KindLabels, PartyFieldLabelsReplaceExistingEntries) {
  TextMap labels{{"phone", "Tel"}, {"address", "Addr"}, {"heading", "Mine"}};
  add_party_field_labels(labels);
  EXPECT_EQ(labels.at("phone"), "Phone");
  EXPECT_EQ(labels.at("address"), "");
  EXPECT_EQ(labels.at("heading"), "Mine");
  // Three entries went in, two of them party fields; the eight party fields plus the untouched
  // heading make nine.
  EXPECT_EQ(labels.size(), 9u);
}

}  // namespace
}  // namespace quorvane
