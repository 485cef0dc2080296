#pragma once
// Text tokens: "{{name}}" in the free text of header and footer bands and of
// text blocks, resolved against the document being typeset; and the year
// tokens "{{yyyy}}" and "{{yy}}" of a numbering prefix. All functions are
// pure, never fail and may run on any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// The document's own printed values as a page prints them, one member per
// row of DOCUMENT_VALUES (its `name`): the dates already printed in the
// profile's date style. The view holds them and hands them to the tokens
// whole. An absent and an empty value both print nothing.
struct DocumentValues {
  std::optional<std::string> number{};  // absent on a draft
  std::string issue_date{};
  std::optional<std::string> supply_date{};
  std::optional<std::string> due_date{};
  std::optional<std::string> valid_until{};
  std::string currency{};
  std::optional<std::string> reference{};
  std::optional<std::string> notes{};

  bool operator==(const DocumentValues&) const = default;
};

// What the body tokens read of the document being typeset. The document view
// built for a preview or an issue fills it: the issuer fields from the
// document's issuer snapshot, the party fields from its party snapshot, the
// document's printed values from the view's, and the addresses as their
// non-empty lines joined with "\n". Optional fields may be absent; an absent
// and an empty value both yield nothing.
struct TokenContext {
  // Issuer.
  std::string display_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> trading_name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::optional<std::string> tax_id;
  std::optional<std::string> tax_id_label;
  std::optional<std::string> second_id;
  std::optional<std::string> second_id_label;
  std::optional<std::string> payment_note;
  // Document.
  std::string doc_title;  // the name of the document's type
  DocumentValues values;
  // Counterparty.
  std::string party_name;
  std::optional<std::string> party_address;
  std::optional<std::string> party_tax_id;
  std::optional<std::string> party_email;
  std::optional<std::string> party_phone;
};

// A token that prints no text of the context but a mark the typesetter
// fills in.
enum class TokenMark { none, logo, page, page_count };

// One entry of the token table: the name written between the double braces,
// a one-line help text for the layout editor, whether the token belongs only
// to numbering prefixes, and for a body token what it prints: one text of the
// context (`text` for a value every document has, `optional_text` for one a
// document may lack; `value_text` and `value_optional` for the same among
// the document's values) or a `mark`. Exactly one of the five is set for a
// body token, none for a prefix token.
struct TokenDef {
  std::string_view name;
  std::string_view help;
  bool prefix_only = false;
  std::string TokenContext::*text = nullptr;
  std::optional<std::string> TokenContext::*optional_text = nullptr;
  std::string DocumentValues::*value_text = nullptr;
  std::optional<std::string> DocumentValues::*value_optional = nullptr;
  TokenMark mark = TokenMark::none;
};

constexpr TokenDef body_token(std::string_view name, std::string_view help,
                              std::string TokenContext::*text) {
  return {.name = name, .help = help, .text = text};
}
constexpr TokenDef body_token(std::string_view name, std::string_view help,
                              std::optional<std::string> TokenContext::*text) {
  return {.name = name, .help = help, .optional_text = text};
}
constexpr TokenDef mark_token(std::string_view name, std::string_view help, TokenMark mark) {
  return {.name = name, .help = help, .mark = mark};
}
constexpr TokenDef prefix_token(std::string_view name, std::string_view help) {
  return {.name = name, .help = help, .prefix_only = true};
}

// How a document value is printed: as it is stored, or as a stored date
// ("YYYY-MM-DD") in the issuer's date style.
enum class ValueFormat { as_is, date };

// Where the user types a document value in the draft form: nowhere (the
// form has its own field for it, or it is not typed), a date box, or a
// line of text. A value with a box is a meta field, since the form asks
// whether the layout prints it to decide whether the box stands.
enum class ValueBox { none, date, text };

// When a field's line is left out although its token has a value.
enum class FieldRule {
  none,
  // A supply date that is the issue date says nothing the date line does
  // not; only a different one is printed.
  unless_issue_date,
};

// One value of the document itself that a page prints: `name` is its
// member of DocumentValues and of the document record's binding
// (DOCUMENT_VALUE_SOURCES in model/document.h) and, for a field, the key the
// meta block lists it by and the key of its label; then how the view prints
// it, its body token (name and help), its member of DocumentValues, whether
// the meta block may list it and the rule that leaves its line out, its
// label's English default and table key, what the sample document holds
// (none: the sample leaves it out, or takes it from elsewhere, as the
// currency from the profile), and the box the draft form types it in.
struct DocumentValueDef {
  std::string_view name;
  ValueFormat format = ValueFormat::as_is;
  std::string_view token;
  std::string_view help;
  std::string DocumentValues::*text = nullptr;
  std::optional<std::string> DocumentValues::*optional_text = nullptr;
  bool meta_field = false;
  FieldRule rule = FieldRule::none;
  std::string_view label{};
  std::string_view label_key{};
  std::optional<std::string_view> sample{};
  ValueBox box = ValueBox::none;
};

// The document's own printed values, in the order of their tokens. A value
// shown on the page is its member of the document record (with its row in
// DOCUMENT_VALUE_SOURCES), its row here and its member of DocumentValues; its
// token, its meta field and
// label, its printing in the view, its sample value and the box the draft
// form types it in all come from the row. The document's number is listed by the meta block as "number".
inline constexpr std::array<DocumentValueDef, 8> DOCUMENT_VALUES{{
    {.name = "number",
     .token = "doc_number",
     .help = "The document's number; empty on a draft.",
     .optional_text = &DocumentValues::number,
     .meta_field = true,
     .label = "No.",
     .label_key = "label.meta.number",
     .sample = "SAMPLE-001"},
    {.name = "issue_date",
     .format = ValueFormat::date,
     .token = "issue_date",
     .help = "The issue date in the issuer's date style.",
     .text = &DocumentValues::issue_date,
     .meta_field = true,
     .label = "Date",
     .label_key = "label.meta.issue_date",
     .sample = "2026-01-15"},
    {.name = "supply_date",
     .format = ValueFormat::date,
     .token = "supply_date",
     .help = "The supply date in the issuer's date style, when set.",
     .optional_text = &DocumentValues::supply_date,
     .meta_field = true,
     .rule = FieldRule::unless_issue_date,
     .label = "Supply date",
     .label_key = "label.meta.supply_date",
     .box = ValueBox::date},
    {.name = "due_date",
     .format = ValueFormat::date,
     .token = "due_date",
     .help = "The due date in the issuer's date style, when set.",
     .optional_text = &DocumentValues::due_date,
     .meta_field = true,
     .label = "Due date",
     .label_key = "label.meta.due_date",
     .sample = "2026-02-14",
     .box = ValueBox::date},
    {.name = "valid_until",
     .format = ValueFormat::date,
     .token = "valid_until",
     .help = "The valid-until date in the issuer's date style, when set.",
     .optional_text = &DocumentValues::valid_until,
     .meta_field = true,
     .label = "Valid until",
     .label_key = "label.meta.valid_until",
     .sample = "2027-01-15",
     .box = ValueBox::date},
    {.name = "currency",
     .token = "currency",
     .help = "The document's currency code.",
     .text = &DocumentValues::currency},
    {.name = "reference",
     .token = "reference",
     .help = "The document's reference, when set.",
     .optional_text = &DocumentValues::reference,
     .meta_field = true,
     .label = "Reference",
     .label_key = "label.meta.reference",
     .sample = "PO-2026-17",
     .box = ValueBox::text},
    {.name = "notes",
     .token = "notes",
     .help = "The document's notes, when set.",
     .optional_text = &DocumentValues::notes,
     .sample = "Sample preview data, not an issued document."},
}};

// A value typed in a box is asked of the layout as a meta field.
constexpr bool boxes_are_meta_fields() {
  for (const DocumentValueDef& value : DOCUMENT_VALUES) {
    if (value.box != ValueBox::none && !value.meta_field) return false;
  }
  return true;
}
static_assert(boxes_are_meta_fields(), "a DOCUMENT_VALUES row with a box must be a meta field");

// `head`, then `make(row)` for each row of `rows` that `keep` holds, then
// `tail`: how a table with rows made from DOCUMENT_VALUES is put together
// at compile time. `count` is how many rows `keep` holds.
template <std::size_t count, class Row, std::size_t head_size, class From, std::size_t from_size,
          std::size_t tail_size, class Keep, class Make>
constexpr std::array<Row, head_size + count + tail_size> join_rows(const std::array<Row, head_size>& head,
                                                                   const std::array<From, from_size>& rows,
                                                                   Keep keep, Make make,
                                                                   const std::array<Row, tail_size>& tail) {
  std::array<Row, head_size + count + tail_size> out{};
  std::size_t at = 0;
  for (const Row& row : head) out[at++] = row;
  for (const From& row : rows) {
    if (keep(row)) out[at++] = make(row);
  }
  for (const Row& row : tail) out[at++] = row;
  return out;
}

namespace token_rows {

inline constexpr std::array<TokenDef, 14> kIssuerAndTitle{{
    body_token("display_name", "The issuer's display name.", &TokenContext::display_name),
    body_token("legal_name", "The issuer's legal name.", &TokenContext::legal_name),
    body_token("trading_name", "The issuer's trading name, when it has one.",
               &TokenContext::trading_name),
    mark_token("logo", "The issuer's logo, placed inline at line height.", TokenMark::logo),
    body_token("address", "The issuer's address, one line per address line.",
               &TokenContext::address),
    body_token("phone", "The issuer's phone number.", &TokenContext::phone),
    body_token("email", "The issuer's e-mail address.", &TokenContext::email),
    body_token("website", "The issuer's website.", &TokenContext::website),
    body_token("tax_id", "The issuer's tax id.", &TokenContext::tax_id),
    body_token("tax_id_label", "The issuer's label for its tax id, such as VAT No.",
               &TokenContext::tax_id_label),
    body_token("second_id", "The issuer's second id.", &TokenContext::second_id),
    body_token("second_id_label", "The issuer's label for its second id.",
               &TokenContext::second_id_label),
    body_token("payment_note", "The issuer's payment note, such as bank details.",
               &TokenContext::payment_note),
    body_token("doc_title", "The name of the document's type.", &TokenContext::doc_title),
}};

inline constexpr std::array<TokenDef, 9> kMarksPartyAndPrefix{{
    mark_token("page", "The current page number.", TokenMark::page),
    mark_token("page_count", "The total number of pages.", TokenMark::page_count),
    body_token("party_name", "The counterparty's name.", &TokenContext::party_name),
    body_token("party_address", "The counterparty's address, one line per address line.",
               &TokenContext::party_address),
    body_token("party_tax_id", "The counterparty's tax id.", &TokenContext::party_tax_id),
    body_token("party_email", "The counterparty's e-mail address.", &TokenContext::party_email),
    body_token("party_phone", "The counterparty's phone number.", &TokenContext::party_phone),
    prefix_token("yyyy", "The four-digit issue year, in a number prefix only."),
    prefix_token("yy", "The two-digit issue year, in a number prefix only."),
}};

constexpr TokenDef document_value_token(const DocumentValueDef& value) {
  return {.name = value.token,
          .help = value.help,
          .value_text = value.text,
          .value_optional = value.optional_text};
}

}  // namespace token_rows

// The token table, in its fixed order: the issuer's tokens and the
// document's title, the document's own values (DOCUMENT_VALUES), the page
// marks and the party's tokens, then the two prefix-only year tokens.
inline constexpr auto TOKENS = join_rows<DOCUMENT_VALUES.size()>(
    token_rows::kIssuerAndTitle, DOCUMENT_VALUES, [](const DocumentValueDef&) { return true; },
    token_rows::document_value_token, token_rows::kMarksPartyAndPrefix);

// True when `name` is in TOKENS and not prefix-only (exact, case-sensitive).
bool is_known_body_token(std::string_view name);

// One item of a resolved text. Literal and Value hold text without line
// breaks; they differ only in where the text came from (the band itself or
// a token), and the typesetter escapes both alike. The variants live in their
// own namespace because their names are common words elsewhere.
namespace band {
struct Literal {
  std::string text;
  friend bool operator==(const Literal&, const Literal&) = default;
};
struct Value {
  std::string text;
  friend bool operator==(const Value&, const Value&) = default;
};
struct Page {  // the current page number, counted by the typesetter
  friend bool operator==(const Page&, const Page&) = default;
};
struct PageCount {  // the final page count, filled in by the typesetter
  friend bool operator==(const PageCount&, const PageCount&) = default;
};
struct Logo {  // the issuer's logo, inline at line height
  friend bool operator==(const Logo&, const Logo&) = default;
};
struct LineBreak {
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};
}  // namespace band
using BandPiece = std::variant<band::Literal, band::Value, band::Page, band::PageCount, band::Logo,
                               band::LineBreak>;

// Cuts a band or block text (UTF-8) into pieces. A "{{name}}" whose name is a
// body token becomes that token's pieces; anything else, unknown names,
// "{{yyyy}}", "{{Page}}" and stray braces included, stays in the text exactly
// as written. Text is cut at "\n" into Literal and LineBreak pieces; empty
// lines give no Literal. An empty text gives no piece.
std::vector<BandPiece> resolve_tokens(std::string_view text, const TokenContext& context);

// Whether `text` holds the body token `name` as resolve_tokens reads it: a
// "{{name}}" with nothing else between the braces.
bool text_names_token(std::string_view text, std::string_view name);

// The pieces of one body token: Logo, Page or PageCount for those three, the
// value's lines for every other (nothing when absent or empty). A name that is
// no body token gives nothing.
std::vector<BandPiece> resolve_token(std::string_view name, const TokenContext& context);

// The text a body token reads of `context`: nothing for an absent value, for
// an empty value every document has, for the marks (logo, page,
// page_count) and for a name that is no body token.
std::optional<std::string_view> token_text(std::string_view name, const TokenContext& context);

// A token value cut at "\n": Value pieces with a LineBreak between each two
// lines; empty lines give no Value ("a\nb" gives Value a, LineBreak, Value b).
std::vector<BandPiece> split_token_value_lines(std::string_view value);

// A numbering prefix with every "{{yyyy}}" replaced by the issue year, then
// every "{{yy}}" by its last two digits. The year is the first four bytes of
// `issue_date` when they are ASCII digits, else "0000". Nothing else changes.
std::string resolve_prefix(std::string_view prefix, std::string_view issue_date);

}  // namespace quorvane
