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

// What the body tokens read of the document being typeset. The document view
// built for a preview or an issue fills it: the issuer fields from the
// document's issuer snapshot, the party fields from its party snapshot, the
// dates already printed in the profile's date style (format_date_by_style),
// and the addresses as their non-empty lines joined with "\n". Optional
// fields may be absent; an absent and an empty value both yield nothing.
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
  std::string doc_title;                  // the name of the document's type
  std::optional<std::string> doc_number;  // absent on a draft
  std::string issue_date;
  std::optional<std::string> supply_date;
  std::optional<std::string> due_date;
  std::optional<std::string> valid_until;
  std::string currency;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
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
// document may lack) or a `mark`. Exactly one of the three is set for a body
// token, none for a prefix token.
struct TokenDef {
  std::string_view name;
  std::string_view help;
  bool prefix_only = false;
  std::string TokenContext::*text = nullptr;
  std::optional<std::string> TokenContext::*optional_text = nullptr;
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

// The token table, in its fixed order: 29 body tokens, then the two
// prefix-only year tokens. Adding a body token is a member of TokenContext
// and a row here.
inline constexpr std::array<TokenDef, 31> TOKENS{{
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
    body_token("doc_number", "The document's number; empty on a draft.", &TokenContext::doc_number),
    body_token("issue_date", "The issue date in the issuer's date style.",
               &TokenContext::issue_date),
    body_token("supply_date", "The supply date in the issuer's date style, when set.",
               &TokenContext::supply_date),
    body_token("due_date", "The due date in the issuer's date style, when set.",
               &TokenContext::due_date),
    body_token("valid_until", "The valid-until date in the issuer's date style, when set.",
               &TokenContext::valid_until),
    body_token("currency", "The document's currency code.", &TokenContext::currency),
    body_token("reference", "The document's reference, when set.", &TokenContext::reference),
    body_token("notes", "The document's notes, when set.", &TokenContext::notes),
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
