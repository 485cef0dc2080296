#pragma once
// The vocabulary of block fields: which fields the issuer, party and meta
// blocks can list and how each is read from the document being typeset, and
// the label keys of every labelled block kind with their English default and
// their key in the label tables. The markup, the label defaults, the layout
// editor's lists (through src/tokens/block_fields.json, written from these
// tables by block_fields_json and checked by the build) all read it here.
// Everything is constant and may be read from any thread.
//
// A field's value is the value of one body token (tokens.h): a block line and
// a "{{token}}" in a text print the same text for the same document.

#include <array>
#include <optional>
#include <string_view>

#include "tokens/tokens.h"

namespace quorvane {

// One field a block may list in its `fields`. `kind` is the block kind's
// name, `name` the key in `fields` and the key of its label in `labels`.
struct BlockFieldDef {
  std::string_view kind;
  std::string_view name;
  std::string_view token;
  FieldRule rule = FieldRule::none;
};

constexpr std::size_t meta_field_count() {
  std::size_t n = 0;
  for (const DocumentValueDef& value : DOCUMENT_VALUES) n += value.meta_field ? 1 : 0;
  return n;
}

namespace block_field_rows {

inline constexpr std::array<BlockFieldDef, 14> kIssuerAndParty{{
    {"issuer", "display_name", "display_name"},
    {"issuer", "legal_name", "legal_name"},
    {"issuer", "trading_name", "trading_name"},
    {"issuer", "address", "address"},
    {"issuer", "phone", "phone"},
    {"issuer", "email", "email"},
    {"issuer", "website", "website"},
    {"issuer", "tax_id", "tax_id"},
    {"issuer", "second_id", "second_id"},
    {"party", "name", "party_name"},
    {"party", "address", "party_address"},
    {"party", "email", "party_email"},
    {"party", "phone", "party_phone"},
    {"party", "tax_id", "party_tax_id"},
}};

constexpr bool is_meta_field(const DocumentValueDef& value) { return value.meta_field; }

constexpr BlockFieldDef meta_field(const DocumentValueDef& value) {
  return {.kind = "meta", .name = value.name, .token = value.token, .rule = value.rule};
}

}  // namespace block_field_rows

// The fields of each kind in the order the layout editor offers them: the
// issuer's and the party's, then the meta block's, one per document value
// it may list (DOCUMENT_VALUES).
inline constexpr auto BLOCK_FIELDS = join_rows<meta_field_count()>(
    block_field_rows::kIssuerAndParty, DOCUMENT_VALUES, block_field_rows::is_meta_field,
    block_field_rows::meta_field, std::array<BlockFieldDef, 0>{});

// The kinds whose own text is printed with its tokens resolved (as the
// header and footer bands are): a field prints where such a text names its
// token.
inline constexpr std::array<std::string_view, 3> TEXT_BLOCK_KINDS{"title", "custom", "page_number"};

// A field a kind prints for the documents of one purpose whatever its
// `fields` list says: what the document is for its reader (how long an
// estimate holds).
struct StandingFieldDef {
  std::string_view purpose;
  std::string_view kind;
  std::string_view name;
};

inline constexpr std::array<StandingFieldDef, 1> STANDING_FIELDS{{
    {"estimate", "meta", "valid_until"},
}};

// One label key of a block kind: `key` in a block's `labels`, `english` the
// default text (empty: the line is shown without a label), `table_key` the
// key of its translations in the label tables. Issuer and party blocks share
// the translations of their "phone" and "tax_id" labels.
struct BlockLabelDef {
  std::string_view kind;
  std::string_view key;
  std::string_view english;
  std::string_view table_key;
};

namespace block_label_rows {

inline constexpr std::array<BlockLabelDef, 18> kIssuerAndParty{{
    {"issuer", "heading", "From", "label.issuer.heading"},
    {"issuer", "name", "", "label.issuer.name"},
    {"issuer", "legal_name", "", "label.issuer.legal_name"},
    {"issuer", "trading_name", "", "label.issuer.trading_name"},
    {"issuer", "address", "", "label.issuer.address"},
    {"issuer", "tax_id", "Tax ID", "label.party_fields.tax_id"},
    {"issuer", "phone", "Phone", "label.party_fields.phone"},
    {"issuer", "email", "", "label.issuer.email"},
    {"issuer", "website", "", "label.issuer.website"},
    {"party", "heading", "Bill to", "label.party.heading"},
    {"party", "name", "", "label.party.name"},
    {"party", "legal_name", "", "label.party.legal_name"},
    {"party", "trading_name", "", "label.party.trading_name"},
    {"party", "address", "", "label.party.address"},
    {"party", "tax_id", "Tax ID", "label.party_fields.tax_id"},
    {"party", "phone", "Phone", "label.party_fields.phone"},
    {"party", "email", "", "label.party.email"},
    {"party", "website", "", "label.party.website"},
}};

inline constexpr std::array<BlockLabelDef, 18> kTablesAndNotes{{
    {"line_table", "description", "Description", "label.line_table.description"},
    {"line_table", "qty", "Qty", "label.line_table.qty"},
    {"line_table", "unit", "Unit", "label.line_table.unit"},
    {"line_table", "unit_price", "Unit price", "label.line_table.unit_price"},
    {"line_table", "discount", "Discount", "label.line_table.discount"},
    {"line_table", "tax_rate", "Tax", "label.line_table.tax_rate"},
    {"line_table", "amount", "Amount", "label.line_table.amount"},
    {"totals", "subtotal", "Subtotal", "label.totals.subtotal"},
    {"totals", "net", "Net", "label.totals.net"},
    {"totals", "discount", "Discount", "label.totals.discount"},
    {"totals", "tax", "Tax", "label.totals.tax"},
    {"totals", "gross", "Total", "label.totals.gross"},
    {"tax_breakdown", "heading", "Tax summary", "label.tax_breakdown.heading"},
    {"tax_breakdown", "rate", "Rate", "label.tax_breakdown.rate"},
    {"tax_breakdown", "net", "Net", "label.tax_breakdown.net"},
    {"tax_breakdown", "tax", "Tax", "label.tax_breakdown.tax"},
    {"payment_note", "heading", "Payment", "label.payment_note.heading"},
    {"notes", "heading", "Notes", "label.notes.heading"},
}};

constexpr BlockLabelDef meta_label(const DocumentValueDef& value) {
  return {.kind = "meta", .key = value.name, .english = value.label, .table_key = value.label_key};
}

}  // namespace block_label_rows

// The label keys of each labelled kind, in the order the layout editor lists
// them: the issuer's and the party's, the meta block's (one per field of
// DOCUMENT_VALUES it may list), then those of the tables and the notes. A
// kind without a row here prints no labels.
inline constexpr auto BLOCK_LABELS = join_rows<meta_field_count()>(
    block_label_rows::kIssuerAndParty, DOCUMENT_VALUES, block_field_rows::is_meta_field,
    block_label_rows::meta_label, block_label_rows::kTablesAndNotes);

// The field `name` of blocks of `kind`; nullptr when the kind does not know it.
const BlockFieldDef* find_block_field(std::string_view kind, std::string_view name);

// The label key `key` of blocks of `kind`; nullptr when the kind has no such key.
const BlockLabelDef* find_block_label(std::string_view kind, std::string_view key);

// The value a field line of a `kind` block prints for `name`, as stored (not
// trimmed): the text of the field's token, or nothing when the token's value
// is absent, when a value every document has (display name, party name,
// issue date) is empty, when the field's rule leaves it out, and for a field
// the kind does not know. The view points into `context`.
std::optional<std::string_view> block_field_value(std::string_view kind, std::string_view name,
                                                  const TokenContext& context);

}  // namespace quorvane
