#include "model/builtin_layouts.h"

#include <algorithm>
#include <array>

namespace quorvane {

namespace {

using Texts = std::vector<std::string>;

// The field lists of the header blocks, per family of kinds. The issuer's
// second number (a company registration such as a SIRET) identifies the
// business on its letters and receipts as on its invoices, where the
// registers require it; an issuer without one prints no line for it.
struct HeaderFields {
  Texts meta;
  Texts issuer;
  Texts party;
};

HeaderFields standard_fields() {
  return {.meta = {"number", "issue_date", "supply_date", "due_date", "reference"},
          .issuer = {"legal_name", "address", "tax_id", "second_id", "phone", "email", "website"},
          .party = {"name", "address", "tax_id", "email"}};
}

HeaderFields estimate_fields() {
  HeaderFields f = standard_fields();
  f.meta = {"number", "issue_date", "valid_until", "reference"};
  return f;
}

HeaderFields credit_note_fields() {
  HeaderFields f = standard_fields();
  f.meta = {"number", "issue_date", "supply_date", "reference"};
  return f;
}

HeaderFields receipt_fields() {
  return {.meta = {"number", "issue_date", "reference"},
          .issuer = {"legal_name", "address", "second_id", "email", "website"},
          .party = {"name", "address"}};
}

// A letter is valid for no time: its meta block names it and dates it.
HeaderFields letter_fields() {
  return {.meta = {"number", "issue_date"},
          .issuer = {"legal_name", "address", "second_id", "phone", "email", "website"},
          .party = {"name", "address", "email"}};
}

std::vector<Block> header_blocks(const HeaderFields& f) {
  return add_preset_header_blocks(f.meta, f.issuer, f.party);
}

Block* first_of_kind(std::vector<Block>& blocks, BlockKind kind) {
  auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.kind == kind; });
  return it == blocks.end() ? nullptr : &*it;
}

void remove_kinds(std::vector<Block>& blocks, std::initializer_list<BlockKind> kinds) {
  std::erase_if(blocks, [&](const Block& b) {
    return std::find(kinds.begin(), kinds.end(), b.kind) != kinds.end();
  });
}

// The line table of the built-in layouts, with the columns a kind prints.
Block standard_line_table(Texts columns, Texts widths) {
  Block table = make_block("b6", BlockKind::line_table, 36, 296, 523, 364, 5, Repeat::every);
  table.props.columns = std::move(columns);
  table.props.widths = std::move(widths);
  table.props.header_repeat = true;
  table.props.size_pt = 9.0;
  table.props.row_inset_pt = 5.0;
  table.props.leading_em = 0.0;
  return table;
}

// The payment note and the notes under the line table.
void append_payment_and_notes(std::vector<Block>& blocks) {
  Block payment = make_block("b9", BlockKind::payment_note, 36, 684, 330, 60, 10, Repeat::last);
  payment.props.size_pt = 9.0;
  blocks.push_back(std::move(payment));

  Block notes = make_block("b10", BlockKind::notes, 36, 750, 523, 44, 10, Repeat::last);
  notes.props.size_pt = 9.0;
  blocks.push_back(std::move(notes));
}

// The header blocks with `fields`, then the line table, totals, tax
// breakdown, payment note and notes of the standard body.
std::vector<Block> body_blocks(const HeaderFields& fields, std::optional<std::string_view> party_heading) {
  std::vector<Block> blocks = header_blocks(fields);
  if (party_heading) {
    if (Block* party = first_of_kind(blocks, BlockKind::party)) {
      party->props.labels["heading"] = std::string(*party_heading);
    }
  }

  blocks.push_back(standard_line_table(
      Texts{"description", "qty", "unit", "unit_price", "discount", "tax_rate", "amount"},
      Texts{"1fr", "auto", "auto", "auto", "auto", "auto", "auto"}));

  Block totals = make_block("b7", BlockKind::totals, 299, 10, 224, 100, 10, Repeat::last);
  totals.anchor = Anchor::after_table;
  totals.props.rows = Texts{"net", "discount", "tax", "gross"};
  totals.props.size_pt = 9.5;
  blocks.push_back(std::move(totals));

  Block breakdown = make_block("b8", BlockKind::tax_breakdown, 0, 10, 230, 60, 10, Repeat::last);
  breakdown.anchor = Anchor::after_table;
  breakdown.props.size_pt = 8.5;
  blocks.push_back(std::move(breakdown));

  append_payment_and_notes(blocks);
  return blocks;
}

// A delivery note goes with the goods and asks for no payment: it falls due
// on no date.
std::vector<Block> delivery_note_blocks() {
  std::vector<Block> blocks = add_preset_body_blocks(std::nullopt);
  remove_kinds(blocks, {BlockKind::totals, BlockKind::tax_breakdown, BlockKind::payment_note});
  if (Block* meta = first_of_kind(blocks, BlockKind::meta); meta != nullptr && meta->props.fields) {
    std::erase(*meta->props.fields, "due_date");
  }
  if (Block* party = first_of_kind(blocks, BlockKind::party)) party->props.labels["heading"] = "Deliver to";
  if (Block* table = first_of_kind(blocks, BlockKind::line_table)) {
    table->props.columns = Texts{"description", "qty", "unit"};
    table->props.widths = Texts{"1fr", "auto", "auto"};
  }
  return blocks;
}

// A receipt confirms a payment: who paid (the party), when (its date), for
// what (its reference, the document paid), how and how much (its lines, one
// per payment, such as "Bank transfer", and their total as the amount
// received). The bank details to pay by are not on it.
std::vector<Block> payment_receipt_blocks() {
  std::vector<Block> blocks = header_blocks(receipt_fields());
  if (Block* party = first_of_kind(blocks, BlockKind::party)) party->props.labels["heading"] = "Received from";
  if (Block* meta = first_of_kind(blocks, BlockKind::meta)) meta->props.labels["reference"] = "Payment for";

  blocks.push_back(standard_line_table(Texts{"description", "amount"}, Texts{"1fr", "auto"}));

  // The lines' amounts are net of tax; net and tax above the amount
  // received show how the lines come to it.
  Block received = make_block("b7", BlockKind::totals, 299, 10, 224, 70, 10, Repeat::last);
  received.anchor = Anchor::after_table;
  received.props.rows = Texts{"net", "tax", "gross"};
  received.props.labels["gross"] = "Amount received";
  received.props.size_pt = 9.5;
  blocks.push_back(std::move(received));

  append_payment_and_notes(blocks);
  first_of_kind(blocks, BlockKind::payment_note)->hidden = true;
  return blocks;
}

// A credit note is not paid by the customer: it falls due on no date, gives
// no bank details to pay by, and its total is what it credits to the
// customer it names as credited, not billed.
std::vector<Block> credit_note_blocks() {
  std::vector<Block> blocks = body_blocks(credit_note_fields(), std::nullopt);
  if (Block* party = first_of_kind(blocks, BlockKind::party)) party->props.labels["heading"] = "Credited to";
  if (Block* totals = first_of_kind(blocks, BlockKind::totals)) totals->props.labels["gross"] = "Amount credited";
  if (Block* note = first_of_kind(blocks, BlockKind::payment_note)) note->hidden = true;
  return blocks;
}

// An estimate is not paid either: it holds until its validity date, which
// stands where an invoice's due date does, and gives no bank details. Its
// customer is offered it, not billed.
std::vector<Block> estimate_blocks() {
  std::vector<Block> blocks = body_blocks(estimate_fields(), "Prepared for");
  if (Block* note = first_of_kind(blocks, BlockKind::payment_note)) note->hidden = true;
  return blocks;
}

std::vector<Block> purchase_order_blocks() {
  std::vector<Block> blocks = add_preset_body_blocks("Supplier");
  if (Block* note = first_of_kind(blocks, BlockKind::payment_note)) note->hidden = true;
  return blocks;
}

std::vector<Block> blank_blocks() {
  Block title = make_block("b2", BlockKind::title, 36, 130, 300, 28, 10, Repeat::first);
  title.props.text = "{{doc_title}}";
  title.props.size_pt = 16.0;
  title.props.dir = TextDir::auto_;
  return {title};
}

std::vector<Block> letter_blocks() {
  std::vector<Block> blocks = header_blocks(letter_fields());
  remove_kinds(blocks, {BlockKind::title});
  if (Block* meta = first_of_kind(blocks, BlockKind::meta)) {
    meta->y = 36;
    meta->h = 64;
  }
  if (Block* party = first_of_kind(blocks, BlockKind::party)) party->props.labels["heading"] = "To";

  Block reference = make_block("b11", BlockKind::custom, 36, 296, 523, 26, 10, Repeat::first);
  reference.props.text = "{{reference}}";
  reference.props.size_pt = 12.0;
  reference.props.bold = true;
  blocks.push_back(std::move(reference));

  // The text's box is one line high: the text takes the height it needs,
  // and the signature and stamp under it follow its last line (the closing)
  // at a fixed distance, however long or short the letter, rather than
  // stand at a fixed place near the foot of the page.
  constexpr double kTextTop = 330;
  constexpr double kTextBox = 14;       // under a line of its 10.5 pt text
  constexpr double kUnderClosing = 14;  // from the closing to the signature
  Block notes = make_block("b10", BlockKind::notes, 36, kTextTop, 523, kTextBox, 10, Repeat::first);
  notes.props.labels["heading"] = "";
  notes.props.size_pt = 10.5;
  blocks.push_back(std::move(notes));

  const double marks = kTextTop + kTextBox + kUnderClosing;
  blocks.push_back(make_block("b20", BlockKind::signature, 36, marks, 180, 70, 10, Repeat::last));
  blocks.push_back(make_block("b21", BlockKind::stamp, 459, marks, 100, 100, 10, Repeat::last));
  return blocks;
}

std::vector<Block> certificate_blocks() {
  std::vector<Block> blocks;

  Block logo = make_block("b1", BlockKind::logo, 227, 48, 140, 52, 10, Repeat::first);
  logo.props.align = Align::center;
  blocks.push_back(std::move(logo));

  Block name = make_block("b13", BlockKind::custom, 36, 108, 523, 26, 10, Repeat::first);
  name.props.text = "{{display_name}}";
  name.props.size_pt = 14.0;
  name.props.bold = true;
  name.props.align = Align::center;
  blocks.push_back(std::move(name));

  Block title = make_block("b2", BlockKind::title, 36, 180, 523, 56, 10, Repeat::first);
  title.props.text = "{{doc_title}}";
  title.props.size_pt = 36.0;
  title.props.bold = true;
  title.props.align = Align::center;
  blocks.push_back(std::move(title));

  Block party = make_block("b4", BlockKind::party, 36, 268, 523, 64, 10, Repeat::first);
  party.props.fields = Texts{"name"};
  party.props.labels["heading"] = "Awarded to";
  party.props.size_pt = 20.0;
  party.props.align = Align::center;
  blocks.push_back(std::move(party));

  Block notes = make_block("b10", BlockKind::notes, 66, 352, 463, 150, 10, Repeat::first);
  notes.props.labels["heading"] = "";
  notes.props.size_pt = 12.0;
  notes.props.align = Align::center;
  blocks.push_back(std::move(notes));

  Block meta = make_block("b5", BlockKind::meta, 36, 640, 220, 64, 10, Repeat::first);
  meta.props.fields = Texts{"issue_date", "number", "valid_until"};
  meta.props.size_pt = 10.0;
  blocks.push_back(std::move(meta));

  Block signature = make_block("b20", BlockKind::signature, 379, 620, 180, 70, 10, Repeat::first);
  signature.props.align = Align::center;
  blocks.push_back(std::move(signature));

  return blocks;
}

std::vector<Block> blocks_of(BuiltinType kind) {
  switch (kind) {
    case BuiltinType::invoice:
      return add_preset_body_blocks(std::nullopt);
    case BuiltinType::estimate:
      return estimate_blocks();
    case BuiltinType::credit_note:
      return credit_note_blocks();
    case BuiltinType::delivery_note:
      return delivery_note_blocks();
    case BuiltinType::payment_receipt:
      return payment_receipt_blocks();
    case BuiltinType::purchase_order:
      return purchase_order_blocks();
    case BuiltinType::blank:
      return blank_blocks();
    case BuiltinType::letter:
      return letter_blocks();
    case BuiltinType::certificate:
      return certificate_blocks();
  }
  return {};
}

// Letter is 50 pt shorter than A4 (792 against 841.89, rounded up) and wider,
// so only heights need care. The blocks are laid out for A4; on Letter the
// foot of the page (the blocks set near the bottom edge, as the footer band
// is, which the page always places from that edge) comes up by the
// difference, and the block that fills the body down to the foot (the line
// table, the letter's text) ends that much higher, keeping the gap between
// them. Nothing then runs off the page or into the footer band.
constexpr double kLetterRise = 50;

struct PageFoot {
  std::array<std::string_view, 2> raised;  // empty ids for none
  std::string_view shortened;              // empty when no body reaches the foot
};

PageFoot page_foot(BuiltinType kind) {
  switch (kind) {
    case BuiltinType::invoice:
    case BuiltinType::estimate:
    case BuiltinType::credit_note:
    case BuiltinType::delivery_note:
    case BuiltinType::payment_receipt:
    case BuiltinType::purchase_order:
      return {{"b9", "b10"}, "b6"};  // payment note and notes under the line table
    case BuiltinType::letter:
      return {};  // the signature and stamp follow the text wherever it ends
    case BuiltinType::certificate:
      return {{"b5", "b20"}, ""};  // meta and signature at the foot
    case BuiltinType::blank:
      return {};
  }
  return {};
}

// Letter is also 16.72 pt wider. The A4 design leaves 36 pt on each side;
// on Letter every placed block moves right by half the difference (rounded
// to a half point), so that its content stands centred with equal margins
// of 44.5 pt. Blocks anchored after the table stand in the text area, which
// follows the line table, and keep their offsets.
constexpr double kLetterShift = 8.5;

void fit_to_letter(BuiltinType kind, std::vector<Block>& blocks) {
  const PageFoot foot = page_foot(kind);
  for (Block& b : blocks) {
    if (!b.anchor) b.x += kLetterShift;
    if (!b.id.empty() &&
        std::find(foot.raised.begin(), foot.raised.end(), b.id) != foot.raised.end()) {
      b.y -= kLetterRise;
    } else if (!foot.shortened.empty() && b.id == foot.shortened) {
      b.h -= kLetterRise;
    }
  }
}

}  // namespace

Block make_block(std::string_view id, BlockKind kind, double x, double y, double w, double h,
                 std::int32_t z, Repeat repeat) {
  Block b;
  b.id = std::string(id);
  b.kind = kind;
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.z = z;
  b.repeat = repeat;
  b.anchor = std::nullopt;
  b.hidden = false;
  b.props = default_block_props();
  return b;
}

std::vector<Block> add_preset_header_blocks(const std::vector<std::string>& meta_fields,
                                            const std::vector<std::string>& issuer_fields,
                                            const std::vector<std::string>& party_fields) {
  std::vector<Block> blocks;
  blocks.reserve(6);

  blocks.push_back(make_block("b1", BlockKind::logo, 36, 36, 140, 52, 10, Repeat::first));

  Block title = make_block("b2", BlockKind::title, 300, 36, 259, 34, 10, Repeat::first);
  title.props.text = "{{doc_title}}";
  title.props.size_pt = 24.0;
  title.props.bold = true;
  title.props.align = Align::right;
  blocks.push_back(std::move(title));

  Block name = make_block("b13", BlockKind::custom, 36, 96, 260, 26, 10, Repeat::first);
  name.props.text = "{{display_name}}";
  name.props.size_pt = 16.0;
  name.props.bold = true;
  blocks.push_back(std::move(name));

  Block issuer = make_block("b3", BlockKind::issuer, 36, 124, 250, 136, 10, Repeat::first);
  issuer.props.fields = issuer_fields;
  issuer.props.labels["heading"] = "";
  issuer.props.size_pt = 9.0;
  blocks.push_back(std::move(issuer));

  Block meta = make_block("b5", BlockKind::meta, 300, 78, 259, 72, 10, Repeat::first);
  meta.props.fields = meta_fields;
  meta.props.size_pt = 9.5;
  blocks.push_back(std::move(meta));

  Block party = make_block("b4", BlockKind::party, 330, 160, 229, 120, 10, Repeat::first);
  party.props.fields = party_fields;
  party.props.size_pt = 9.5;
  blocks.push_back(std::move(party));

  return blocks;
}

std::vector<Block> add_preset_body_blocks(std::optional<std::string_view> party_heading) {
  return body_blocks(standard_fields(), party_heading);
}

Layout build_builtin_layout(BuiltinType kind, std::optional<Paper> paper) {
  Layout layout;
  layout.v = 1;
  layout.paper = paper;
  layout.grid_mm = 2.0;
  layout.dir = Dir::ltr;
  layout.header = Band{.h_pt = 60.0, .text = "", .align = Align::left, .size_pt = 9.0};
  layout.footer = Band{.h_pt = 40.0,
                       .text = "Page {{page}} of {{page_count}}",
                       .align = Align::center,
                       .size_pt = 8.0};
  layout.blocks = blocks_of(kind);
  // A certificate is one page: a page count would only say "1 of 1".
  if (kind == BuiltinType::certificate) layout.footer.text.clear();
  if (paper == Paper::Letter) fit_to_letter(kind, layout.blocks);
  layout.hide = Hide{.totals = false, .prices = kind == BuiltinType::delivery_note};
  return layout;
}

}  // namespace quorvane
