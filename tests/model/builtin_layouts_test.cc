#include "model/builtin_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/layout_validation.h"

namespace quorvane {
namespace {

using Texts = std::vector<std::string>;

// One expected block, written out from the published page designs so that a
// slipped coordinate or property shows up as a difference here.
struct Expected {
  std::string id;
  BlockKind kind;
  double x, y, w, h;
  int z = 10;
  Repeat repeat = Repeat::first;
  bool after_table = false;
  bool hidden = false;
  Props props{};
};

Block to_block(const Expected& e) {
  Block b;
  b.id = e.id;
  b.kind = e.kind;
  b.x = e.x;
  b.y = e.y;
  b.w = e.w;
  b.h = e.h;
  b.z = e.z;
  b.repeat = e.repeat;
  if (e.after_table) b.anchor = Anchor::after_table;
  b.hidden = e.hidden;
  b.props = e.props;
  return b;
}

void expect_blocks(const Layout& layout, const std::vector<Expected>& expected) {
  ASSERT_EQ(layout.blocks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(layout.blocks[i], to_block(expected[i])) << "block " << i << " (" << expected[i].id << ")";
  }
}

const Props kTitleProps{.text = "{{doc_title}}", .size_pt = 24.0, .bold = true, .align = Align::right};
const Props kNameProps{.text = "{{display_name}}", .size_pt = 16.0, .bold = true};

Expected logo() { return {.id = "b1", .kind = BlockKind::logo, .x = 36, .y = 36, .w = 140, .h = 52}; }
Expected title() {
  return {.id = "b2", .kind = BlockKind::title, .x = 300, .y = 36, .w = 259, .h = 34, .props = kTitleProps};
}
Expected display_name() {
  return {.id = "b13", .kind = BlockKind::custom, .x = 36, .y = 96, .w = 260, .h = 26, .props = kNameProps};
}
Expected issuer(Texts fields) {
  return {.id = "b3", .kind = BlockKind::issuer, .x = 36, .y = 124, .w = 250, .h = 136,
          .props = {.size_pt = 9.0, .fields = std::move(fields), .labels = {{"heading", ""}}}};
}
Expected meta(Texts fields) {
  return {.id = "b5", .kind = BlockKind::meta, .x = 300, .y = 78, .w = 259, .h = 72,
          .props = {.size_pt = 9.5, .fields = std::move(fields)}};
}
Expected party(Texts fields, TextMap labels = {}) {
  return {.id = "b4", .kind = BlockKind::party, .x = 330, .y = 160, .w = 229, .h = 120,
          .props = {.size_pt = 9.5, .fields = std::move(fields), .labels = std::move(labels)}};
}
Expected line_table(Texts columns, Texts widths) {
  return {.id = "b6", .kind = BlockKind::line_table, .x = 36, .y = 296, .w = 523, .h = 364, .z = 5,
          .repeat = Repeat::every,
          .props = {.size_pt = 9.0, .columns = std::move(columns), .widths = std::move(widths),
                    .header_repeat = true, .row_inset_pt = 5.0, .leading_em = 0.0}};
}
Expected totals() {
  return {.id = "b7", .kind = BlockKind::totals, .x = 299, .y = 10, .w = 224, .h = 100,
          .repeat = Repeat::last, .after_table = true,
          .props = {.size_pt = 9.5, .rows = Texts{"net", "discount", "tax", "gross"}}};
}
Expected tax_breakdown() {
  return {.id = "b8", .kind = BlockKind::tax_breakdown, .x = 0, .y = 10, .w = 230, .h = 60,
          .repeat = Repeat::last, .after_table = true, .props = {.size_pt = 8.5}};
}
Expected payment_note(bool hidden = false) {
  return {.id = "b9", .kind = BlockKind::payment_note, .x = 36, .y = 684, .w = 330, .h = 60,
          .repeat = Repeat::last, .hidden = hidden, .props = {.size_pt = 9.0}};
}
Expected notes() {
  return {.id = "b10", .kind = BlockKind::notes, .x = 36, .y = 750, .w = 523, .h = 44,
          .repeat = Repeat::last, .props = {.size_pt = 9.0}};
}

const Texts kStdMeta{"number", "issue_date", "supply_date", "due_date", "reference"};
const Texts kStdIssuer{"legal_name", "address", "tax_id", "second_id", "phone", "email", "website"};
const Texts kStdParty{"name", "address", "tax_id", "email"};
const Texts kSevenColumns{"description", "qty", "unit", "unit_price", "discount", "tax_rate", "amount"};
const Texts kSevenWidths{"1fr", "auto", "auto", "auto", "auto", "auto", "auto"};

std::vector<Expected> standard_body(TextMap party_labels = {}, bool payment_hidden = false) {
  return {logo(),       title(),       display_name(),
          issuer(kStdIssuer), meta(kStdMeta), party(kStdParty, std::move(party_labels)),
          line_table(kSevenColumns, kSevenWidths), totals(), tax_breakdown(),
          payment_note(payment_hidden), notes()};
}

TEST(BuiltinLayouts, InvoiceIsTheStandardBody) {
  expect_blocks(build_builtin_layout(BuiltinType::invoice, std::nullopt), standard_body());
}

// Neither an estimate nor a credit note is paid: no due date and no bank
// details. An estimate says how long it holds; a credit note names its
// customer as credited and its total as the amount credited.
TEST(BuiltinLayouts, EstimateAndCreditNoteAskForNoPayment) {
  std::vector<Expected> estimate = standard_body({{"heading", "Prepared for"}}, /*payment_hidden=*/true);
  estimate[4] = meta({"number", "issue_date", "valid_until", "reference"});
  expect_blocks(build_builtin_layout(BuiltinType::estimate, std::nullopt), estimate);

  std::vector<Expected> credit = standard_body({{"heading", "Credited to"}}, /*payment_hidden=*/true);
  credit[4] = meta({"number", "issue_date", "supply_date", "reference"});
  credit[7].props.labels = {{"gross", "Amount credited"}};
  expect_blocks(build_builtin_layout(BuiltinType::credit_note, std::nullopt), credit);
}

// A delivery note asks for no payment: no money blocks and no due date.
TEST(BuiltinLayouts, DeliveryNoteDropsMoneyBlocksAndNarrowsTheTable) {
  expect_blocks(build_builtin_layout(BuiltinType::delivery_note, std::nullopt),
                {logo(), title(), display_name(), issuer(kStdIssuer),
                 meta({"number", "issue_date", "supply_date", "reference"}),
                 party(kStdParty, {{"heading", "Deliver to"}}),
                 line_table({"description", "qty", "unit"}, {"1fr", "auto", "auto"}), notes()});
}

// A receipt lists what was received (how, for what) and its total as the
// amount received, and carries no bank details to pay by.
TEST(BuiltinLayouts, PaymentReceiptShowsWhatWasReceived) {
  Expected received_meta = meta({"number", "issue_date", "reference"});
  received_meta.props.labels = {{"reference", "Payment for"}};
  Expected received = totals();
  received.h = 70;
  received.props.rows = Texts{"net", "tax", "gross"};
  received.props.labels = {{"gross", "Amount received"}};
  expect_blocks(build_builtin_layout(BuiltinType::payment_receipt, std::nullopt),
                {logo(), title(), display_name(), issuer({"legal_name", "address", "second_id", "email", "website"}),
                 received_meta, party({"name", "address"}, {{"heading", "Received from"}}),
                 line_table({"description", "amount"}, {"1fr", "auto"}), received,
                 payment_note(/*hidden=*/true), notes()});
}

TEST(BuiltinLayouts, PurchaseOrderNamesTheSupplierAndHidesThePaymentNote) {
  expect_blocks(build_builtin_layout(BuiltinType::purchase_order, std::nullopt),
                standard_body({{"heading", "Supplier"}}, /*payment_hidden=*/true));
}

TEST(BuiltinLayouts, BlankHasOnlyItsTitle) {
  expect_blocks(build_builtin_layout(BuiltinType::blank, std::nullopt),
                {{.id = "b2", .kind = BlockKind::title, .x = 36, .y = 130, .w = 300, .h = 28,
                  .props = {.text = "{{doc_title}}", .size_pt = 16.0, .dir = TextDir::auto_}}});
}

TEST(BuiltinLayouts, LetterMovesMetaUpAndAddsReferenceNotesAndMarks) {
  Expected moved_meta = meta({"number", "issue_date"});
  moved_meta.y = 36;
  moved_meta.h = 64;
  expect_blocks(
      build_builtin_layout(BuiltinType::letter, std::nullopt),
      {logo(), display_name(), issuer({"legal_name", "address", "second_id", "phone", "email", "website"}), moved_meta,
       party({"name", "address", "email"}, {{"heading", "To"}}),
       {.id = "b11", .kind = BlockKind::custom, .x = 36, .y = 296, .w = 523, .h = 26,
        .props = {.text = "{{reference}}", .size_pt = 12.0, .bold = true}},
       // The text's box is one line high, and the signature and stamp stand
       // 14 pt under it: they follow the text's last line wherever it ends.
       {.id = "b10", .kind = BlockKind::notes, .x = 36, .y = 330, .w = 523, .h = 14,
        .props = {.size_pt = 10.5, .labels = {{"heading", ""}}}},
       {.id = "b20", .kind = BlockKind::signature, .x = 36, .y = 358, .w = 180, .h = 70,
        .repeat = Repeat::last},
       {.id = "b21", .kind = BlockKind::stamp, .x = 459, .y = 358, .w = 100, .h = 100,
        .repeat = Repeat::last}});
}

TEST(BuiltinLayouts, CertificateIsCentred) {
  expect_blocks(
      build_builtin_layout(BuiltinType::certificate, std::nullopt),
      {{.id = "b1", .kind = BlockKind::logo, .x = 227, .y = 48, .w = 140, .h = 52,
        .props = {.align = Align::center}},
       {.id = "b13", .kind = BlockKind::custom, .x = 36, .y = 108, .w = 523, .h = 26,
        .props = {.text = "{{display_name}}", .size_pt = 14.0, .bold = true, .align = Align::center}},
       {.id = "b2", .kind = BlockKind::title, .x = 36, .y = 180, .w = 523, .h = 56,
        .props = {.text = "{{doc_title}}", .size_pt = 36.0, .bold = true, .align = Align::center}},
       {.id = "b4", .kind = BlockKind::party, .x = 36, .y = 268, .w = 523, .h = 64,
        .props = {.size_pt = 20.0, .align = Align::center, .fields = Texts{"name"},
                  .labels = {{"heading", "Awarded to"}}}},
       {.id = "b10", .kind = BlockKind::notes, .x = 66, .y = 352, .w = 463, .h = 150,
        .props = {.size_pt = 12.0, .align = Align::center, .labels = {{"heading", ""}}}},
       {.id = "b5", .kind = BlockKind::meta, .x = 36, .y = 640, .w = 220, .h = 64,
        .props = {.size_pt = 10.0, .fields = Texts{"issue_date", "number", "valid_until"}}},
       {.id = "b20", .kind = BlockKind::signature, .x = 379, .y = 620, .w = 180, .h = 70,
        .props = {.align = Align::center}}});
}

TEST(BuiltinLayouts, SharedMembersAndPaper) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    SCOPED_TRACE(enum_name(kind));
    const Layout none = build_builtin_layout(kind, std::nullopt);
    EXPECT_EQ(none.v, 1u);
    EXPECT_EQ(none.paper, std::nullopt);
    EXPECT_EQ(none.grid_mm, 2.0);
    EXPECT_EQ(none.dir, Dir::ltr);
    EXPECT_EQ(none.table_top_continuation_pt, std::nullopt);
    EXPECT_EQ(none.header, (Band{.h_pt = 60.0, .text = "", .align = Align::left, .size_pt = 9.0}));
    // A certificate is one page and prints no page count.
    EXPECT_EQ(none.footer, (Band{.h_pt = 40.0,
                                 .text = kind == BuiltinType::certificate ? "" : "Page {{page}} of {{page_count}}",
                                 .align = Align::center, .size_pt = 8.0}));
    EXPECT_EQ(none.hide, (Hide{.totals = false, .prices = kind == BuiltinType::delivery_note}));
    EXPECT_EQ(none.label_lang, std::nullopt);
    EXPECT_EQ(none.second_lang, std::nullopt);
    EXPECT_EQ(none.printed_check_code, std::nullopt);
    EXPECT_TRUE(none.second_texts.empty());
    EXPECT_FALSE(none.check_code || none.check_code_confirm || none.archival_pdf);

    // A4 is the paper the blocks are drawn for: only the paper member differs.
    Layout a4 = build_builtin_layout(kind, Paper::A4);
    EXPECT_EQ(a4.paper, Paper::A4);
    a4.paper.reset();
    EXPECT_EQ(a4, none);
    // Letter keeps every member and block but the heights at the foot and
    // the side margins.
    Layout letter = build_builtin_layout(kind, Paper::Letter);
    EXPECT_EQ(letter.paper, Paper::Letter);
    letter.paper.reset();
    ASSERT_EQ(letter.blocks.size(), none.blocks.size());
    for (std::size_t i = 0; i < none.blocks.size(); ++i) {
      letter.blocks[i].x = none.blocks[i].x;
      letter.blocks[i].y = none.blocks[i].y;
      letter.blocks[i].h = none.blocks[i].h;
    }
    EXPECT_EQ(letter, none);
  }
}

// On Letter the foot of the page comes up by 50 pt and the body above it
// ends 50 pt higher; the rest of the page stays where A4 has it.
TEST(BuiltinLayouts, LetterRaisesTheFootOfThePage) {
  struct Case {
    BuiltinType kind;
    std::vector<std::string> raised;
    std::string shortened;
  };
  const std::vector<Case> cases{
      {BuiltinType::invoice, {"b9", "b10"}, "b6"},
      {BuiltinType::estimate, {"b9", "b10"}, "b6"},
      {BuiltinType::credit_note, {"b9", "b10"}, "b6"},
      {BuiltinType::delivery_note, {"b10"}, "b6"},
      {BuiltinType::purchase_order, {"b9", "b10"}, "b6"},
      {BuiltinType::payment_receipt, {"b9", "b10"}, "b6"},
      {BuiltinType::blank, {}, ""},
      {BuiltinType::letter, {}, ""},  // its signature follows its text
      {BuiltinType::certificate, {"b5", "b20"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(enum_name(c.kind));
    const Layout a4 = build_builtin_layout(c.kind, Paper::A4);
    const Layout letter = build_builtin_layout(c.kind, Paper::Letter);
    for (std::size_t i = 0; i < a4.blocks.size(); ++i) {
      const Block& was = a4.blocks[i];
      const Block& now = letter.blocks[i];
      SCOPED_TRACE(was.id);
      const bool raised = std::find(c.raised.begin(), c.raised.end(), was.id) != c.raised.end();
      EXPECT_EQ(now.y, raised ? was.y - 50 : was.y);
      EXPECT_EQ(now.h, was.id == c.shortened ? was.h - 50 : was.h);
      // Centred on the wider page; blocks after the table keep their
      // offsets in the text area.
      EXPECT_EQ(now.x, was.anchor ? was.x : was.x + 8.5);
      EXPECT_EQ(now.w, was.w);
    }
  }
  const Layout invoice = build_builtin_layout(BuiltinType::invoice, Paper::Letter);
  EXPECT_EQ(invoice.blocks[6].h, 314);   // line table 296 to 610
  EXPECT_EQ(invoice.blocks[9].y, 634);   // payment note
  EXPECT_EQ(invoice.blocks[10].y, 700);  // notes, ending at 744
  EXPECT_EQ(invoice.blocks[6].x, 44.5);  // the line table, with equal side margins
  EXPECT_EQ(612 - invoice.blocks[6].x - invoice.blocks[6].w, 44.5);
}

struct Page {
  double w;
  double h;
};

bool overlap(const Block& a, const Block& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every built-in layout, on every paper and in a left-to-right and a
// right-to-left label language (the Arabic certificate's party block is
// taller), keeps its placed blocks on the page and out of the footer band,
// and keeps apart the blocks that the A4 design keeps apart.
TEST(BuiltinLayouts, EveryLayoutFitsItsPaper) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (std::optional<Paper> paper :
         {std::optional<Paper>(), std::optional(Paper::A4), std::optional(Paper::Letter)}) {
      for (std::string_view lang : {"en", "ar"}) {
        const Layout layout = build_localized_builtin_layout(kind, paper, lang);
        const Layout design = build_localized_builtin_layout(kind, Paper::A4, lang);
        const Page page = paper == Paper::Letter ? Page{612, 792} : Page{595.28, 841.89};
        const double footer_top = page.h - layout.footer.h_pt;
        SCOPED_TRACE(std::string(enum_name(kind)) + " " + std::string(lang) + " " +
                     (paper ? std::string(enum_name(*paper)) : "no paper"));
        for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
          const Block& b = layout.blocks[i];
          if (b.hidden || b.anchor) continue;  // after-table blocks flow with the table
          SCOPED_TRACE(b.id);
          EXPECT_GE(b.x, 0);
          EXPECT_GE(b.y, 0);
          EXPECT_LE(b.x + b.w, page.w);
          EXPECT_LE(b.y + b.h, footer_top);
          for (std::size_t j = i + 1; j < layout.blocks.size(); ++j) {
            const Block& other = layout.blocks[j];
            if (other.hidden || other.anchor) continue;
            if (overlap(design.blocks[i], design.blocks[j])) continue;
            EXPECT_FALSE(overlap(b, other)) << other.id;
          }
        }
      }
    }
  }
}

TEST(BuiltinLayouts, PassTheLayoutCheckWithUniqueIds) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    SCOPED_TRACE(enum_name(kind));
    const Layout layout = build_builtin_layout(kind, std::nullopt);
    EXPECT_TRUE(validate_layout_blocks(layout).empty());
    std::set<std::string> ids;
    for (const Block& b : layout.blocks) EXPECT_TRUE(ids.insert(b.id).second) << b.id;
    EXPECT_TRUE(layout_numbers_are_finite(layout));
  }
}

}  // namespace
}  // namespace quorvane
