/*
 * Checks how token text becomes band pieces and how number prefixes are filled. resolve_tokens
 * cuts a whole text, resolve_token answers for one bare name, split_token_value_lines cuts a value
 * at its line feeds, and resolve_prefix replaces the year tokens. Most tests run a table of inputs
 * and expected results; two walk TOKENS itself, so a token added there is checked without a new
 * row.
 */
#include "tokens/tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using band::LineBreak;
using band::Literal;
using band::Logo;
using band::Page;
using band::PageCount;
using band::Value;
using Pieces = std::vector<BandPiece>;

// Renders pieces for failure messages only. A piece holds one alternative at a time, so at most
// one of the tests below adds text for it, and the output keeps the order of the pieces.
std::string describe(const Pieces& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (const auto* l = std::get_if<Literal>(&piece)) out += "Literal(" + l->text + ") ";
    if (const auto* v = std::get_if<Value>(&piece)) out += "Value(" + v->text + ") ";
    if (std::holds_alternative<Page>(piece)) out += "Page ";
    if (std::holds_alternative<PageCount>(piece)) out += "PageCount ";
    if (std::holds_alternative<Logo>(piece)) out += "Logo ";
    if (std::holds_alternative<LineBreak>(piece)) out += "LineBreak ";
  }
  return out;
}

// A draft: no number, no phone, a three-line address.
TokenContext draft_context() {
  // phone and the number stay unset, so "Tel:\n{{phone}}" ends after its line break and "No
  // {{doc_number}}" leaves just the literal "No ".
  TokenContext c;
  c.display_name = "Acme";
  c.address = "1 Main St\nSpringfield\nUSA";
  c.doc_title = "Invoice";
  c.values.issue_date = "5 March 2024";
  c.values.currency = "EUR";
  c.party_name = "Bob";
  // The trailing line feed becomes a LineBreak with no empty Value after it, so "{{notes}}!" gives
  // Thanks, a break, then the literal "!".
  c.values.notes = "Thanks\n";
  return c;
}

TEST(ResolveTokens, CutsTextIntoPieces) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  };
  // Literal runs are merged: an unknown name does not cut the text around it, so "x {{unknown}} y
  // " is one piece. An opening takes the braces as they come, so "{{{page}}" is no token, while
  // "{{page}}}" is the token plus a literal "}".
  const Case kCases[] = {
      {.text = "", .pieces = {}},
      {.text = "Hello {{not_a_real_token}} world",
       .pieces = {Literal{"Hello {{not_a_real_token}} world"}}},
      {.text = "Page {{page}} of {{page_count}}",
       .pieces = {Literal{"Page "}, Page{}, Literal{" of "}, PageCount{}}},
      {.text = "{{logo}}{{display_name}}", .pieces = {Logo{}, Value{"Acme"}}},
      // Names that are no body tokens stay exactly as written.
      {.text = "{{yyyy}}", .pieces = {Literal{"{{yyyy}}"}}},
      {.text = "{{}}", .pieces = {Literal{"{{}}"}}},
      {.text = "{{ logo }}", .pieces = {Literal{"{{ logo }}"}}},
      {.text = "{{Logo}}", .pieces = {Literal{"{{Logo}}"}}},
      {.text = "{{tax-id}}", .pieces = {Literal{"{{tax-id}}"}}},
      {.text = "{{{page}}", .pieces = {Literal{"{{{page}}"}}},
      {.text = "{{page}}}", .pieces = {Page{}, Literal{"}"}}},
      {.text = "x {{unknown}} y {{page}}", .pieces = {Literal{"x {{unknown}} y "}, Page{}}},
      // Unclosed openings stay literal.
      {.text = "end {{page", .pieces = {Literal{"end {{page"}}},
      {.text = "end {{", .pieces = {Literal{"end {{"}}},
      {.text = "{{a}", .pieces = {Literal{"{{a}"}}},
      {.text = "{", .pieces = {Literal{"{"}}},
      // Line feeds cut literals; empty lines give no text piece.
      {.text = "Tel:\n{{phone}}", .pieces = {Literal{"Tel:"}, LineBreak{}}},
      {.text = "a\n\nb", .pieces = {Literal{"a"}, LineBreak{}, LineBreak{}, Literal{"b"}}},
      {.text = "\n", .pieces = {LineBreak{}}},
      {.text = "a\r\nb", .pieces = {Literal{"a\r"}, LineBreak{}, Literal{"b"}}},
      // Token values are cut the same way.
      {.text = "{{address}}",
       .pieces = {Value{"1 Main St"}, LineBreak{}, Value{"Springfield"}, LineBreak{}, Value{"USA"}}},
      {.text = "{{notes}}!", .pieces = {Value{"Thanks"}, LineBreak{}, Literal{"!"}}},
      {.text = "No {{doc_number}}", .pieces = {Literal{"No "}}},
      {.text = "café {{currency}} ✓", .pieces = {Literal{"café "}, Value{"EUR"}, Literal{" ✓"}}},
  };
  const auto context = draft_context();
  for (const auto& c : kCases) {
    const auto pieces = resolve_tokens(c.text, context);
    EXPECT_EQ(pieces, c.pieces) << "'" << c.text << "' gave " << describe(pieces);
  }
}

TEST(ResolveTokens, EachBodyTokenReadsItsOwnField) {
  // Every field holds its own token name, so a token wired to the wrong
  // field shows up as the wrong value.
  TokenContext c;
  c.display_name = "display_name";
  c.legal_name = "legal_name";
  c.trading_name = "trading_name";
  c.address = "address";
  c.phone = "phone";
  c.email = "email";
  c.website = "website";
  c.tax_id = "tax_id";
  c.tax_id_label = "tax_id_label";
  c.second_id = "second_id";
  c.second_id_label = "second_id_label";
  c.payment_note = "payment_note";
  c.doc_title = "doc_title";
  // Here the token and the field differ in name: doc_number reads values.number, so the field
  // holds the token's name.
  c.values.number = "doc_number";
  c.values.issue_date = "issue_date";
  c.values.supply_date = "supply_date";
  c.values.due_date = "due_date";
  c.values.valid_until = "valid_until";
  c.values.currency = "currency";
  c.values.reference = "reference";
  c.values.notes = "notes";
  c.party_name = "party_name";
  c.party_address = "party_address";
  c.party_tax_id = "party_tax_id";
  c.party_email = "party_email";
  c.party_phone = "party_phone";

  for (const auto& token : TOKENS) {
    // Prefix tokens have no value in body text; yyyy is checked below to yield nothing.
    if (token.prefix_only) continue;
    const std::string text = "{{" + std::string(token.name) + "}}";
    // The usual expectation is the token's own name as a Value. The three overrides below are for
    // tokens that give a piece of their own kind instead of text from the context.
    Pieces expected = {Value{std::string(token.name)}};
    if (token.name == "logo") expected = {Logo{}};
    if (token.name == "page") expected = {Page{}};
    if (token.name == "page_count") expected = {PageCount{}};
    // The written form in braces and the bare name must lead to the same pieces.
    EXPECT_EQ(resolve_tokens(text, c), expected) << text;
    EXPECT_EQ(resolve_token(token.name, c), expected) << token.name;
  }

  // Empty and absent values alike yield nothing, for required fields too.
  const TokenContext empty;
  for (const auto& token : TOKENS) {
    // logo, page and page_count give their piece whatever the context holds, so they are left out
    // here. party_name and payment_note do not begin with "page" and stay in.
    if (token.prefix_only || token.name == "logo" || token.name.starts_with("page")) continue;
    EXPECT_EQ(resolve_token(token.name, empty), Pieces{}) << token.name;
  }
  // A prefix token and an unknown name both yield an empty list, even with every body field
  // filled. Leaving unknown names as written is the work of resolve_tokens.
  EXPECT_EQ(resolve_token("yyyy", c), Pieces{});
  EXPECT_EQ(resolve_token("nope", c), Pieces{});
}

TEST(Tokens, TableHasBodyTokensThenPrefixTokens) {
  std::set<std::string_view> names;
  bool prefix_seen = false;
  for (const auto& token : TOKENS) {
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(token.name).second) << token.name << " twice";
    // Once a prefix token has been seen, a body token may not follow, so the table stays in two
    // runs.
    EXPECT_FALSE(prefix_seen && !token.prefix_only) << token.name << " after a prefix token";
    prefix_seen = prefix_seen || token.prefix_only;
    // A prefix token is one a number prefix fills, and a body token is not.
    const std::string written = "{{" + std::string(token.name) + "}}";
    // With this date "{{yyyy}}" becomes "2025" and so differs from what was written, while a body
    // token comes back unchanged.
    EXPECT_EQ(resolve_prefix(written, "2025-03-01") != written, token.prefix_only) << token.name;
    EXPECT_EQ(is_known_body_token(token.name), !token.prefix_only) << token.name;
    EXPECT_FALSE(token.help.empty()) << token.name;
    EXPECT_EQ(token.help.find('\n'), std::string_view::npos) << token.name;
    // Keeps names to lower-case letters and underscores, so a digit, a hyphen or a capital in the
    // table fails here.
    for (char ch : token.name) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_') << token.name;
  }
  // Near misses: names match whole and by exact case, with no trimming, and the prefix token yy
  // does not count as a body token.
  for (const auto name : {"", "Page", "yy", "page ", "logos"}) {
    EXPECT_FALSE(is_known_body_token(name)) << name;
  }
}

TEST(SplitTokenValueLines, CutsAtLineFeeds) {
  struct Case {
    std::string_view value;
    Pieces pieces;
  };
  // Line breaks at either end are kept but bring no empty Value with them. A lone carriage return
  // is ordinary text.
  const Case kCases[] = {
      {.value = "", .pieces = {}},
      {.value = "a", .pieces = {Value{"a"}}},
      {.value = "a\nb", .pieces = {Value{"a"}, LineBreak{}, Value{"b"}}},
      {.value = "a\n", .pieces = {Value{"a"}, LineBreak{}}},
      {.value = "\na", .pieces = {LineBreak{}, Value{"a"}}},
      {.value = "a\rb", .pieces = {Value{"a\rb"}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(split_token_value_lines(c.value), c.pieces) << c.value;
}

TEST(ResolvePrefix, ReplacesYearTokens) {
  struct Case {
    std::string_view prefix;
    std::string_view date;
    std::string_view resolved;
  };
  // yyyy is the first four characters of the date and yy the last two of those, so "2025" alone is
  // enough. If those four are not all digits, as in "202", "20x5" or "+202", zeros of the same
  // width stand in.
  constexpr Case kCases[] = {
      {.prefix = "INV-{{yyyy}}-", .date = "2025-03-01", .resolved = "INV-2025-"},
      {.prefix = "{{yy}}/", .date = "2025-03-01", .resolved = "25/"},
      {.prefix = "{{yyyy}}{{yy}}{{yyyy}}", .date = "2025", .resolved = "2025252025"},
      {.prefix = "INV-{{yyyy}}-", .date = "", .resolved = "INV-0000-"},
      {.prefix = "{{yy}}/", .date = "20x5-03-01", .resolved = "00/"},
      {.prefix = "{{yy}}/", .date = "202", .resolved = "00/"},
      {.prefix = "{{yyyy}}", .date = "+2025-01-01", .resolved = "0000"},
      // Nothing else changes.
      {.prefix = "{{YYYY}}-{{yyy}}-{{page}}", .date = "2025-03-01",
       .resolved = "{{YYYY}}-{{yyy}}-{{page}}"},
      {.prefix = "", .date = "2025-03-01", .resolved = ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(resolve_prefix(c.prefix, c.date), c.resolved) << c.prefix << " " << c.date;
  }
}

}  // namespace
}  // namespace quorvane
