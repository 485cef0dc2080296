/*
 * Checks how a party is reduced to a five-member snapshot and how that snapshot travels to and
 * from JSON. The conversion tests compare whole snapshots, so a wrong value in one member is
 * enough to fail them. Reading is tried on three roads: JSON text, JSON bytes and an already
 * parsed value. The accepted table sends each case down all three and expects the same snapshot,
 * while the refused table pairs the value road's error with the text road's, which adds a
 * position.
 */
#include "model/party_snap.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/json_roads.h"

namespace quorvane {
namespace {

TEST(PartySnapFromParty, TrimsAndLeavesBlankFieldsAbsent) {
  Party party{.id = "pa", .profile_id = "pr", .name = "  Globex  "};
  // The structured address turns into one string with a line per part. The blank city drops out
  // without leaving an empty line, and "Freedonia " loses its trailing space.
  party.address = {.line1 = "1 Road", .city = " ", .country = "Freedonia "};
  party.email = "   ";
  // Only the outer blanks go: the space inside "+1 555" has to survive.
  party.phone = " +1 555 ";
  party.tax_id = std::nullopt;
  party.notes = "never copied";
  party.default_currency = "EUR";
  EXPECT_EQ(party_snap_from_party(party),
            (PartySnap{.name = "Globex", .address = "1 Road\nFreedonia", .email = std::nullopt,
                       .phone = "+1 555", .tax_id = std::nullopt}));
}

TEST(PartySnapFromParty, EmptyPartyGivesTheEmptySnapshot) {
  EXPECT_EQ(party_snap_from_party(Party{}), PartySnap{});
}

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

TEST(PartySnapJson, Writers) {
  std::string out;
  write_party_snap_json(out, PartySnap{});
  EXPECT_EQ(out, R"({"name":""})");

  // The empty email is present, so it is written as "", whereas an absent member is left out. Line
  // breaks in the address are real characters here and become the two-character escape \n in the
  // JSON.
  const PartySnap full{.name = "Globex", .address = "1 Road\nSuite 2\nFreedonia", .email = "", .phone = "+1",
                       .tax_id = "T"};
  out.clear();
  write_party_snap_json(out, full);
  EXPECT_EQ(out, R"({"name":"Globex","address":"1 Road\nSuite 2\nFreedonia","email":"","phone":"+1","tax_id":"T"})");
  auto back = read_party_snap_from_json_text(out);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, full);

  out.clear();
  // At depth 1 the members are indented by four spaces and the closing brace by two. The opening
  // brace gets no indent, as it follows whatever the caller has already written.
  write_party_snap_pretty_json(out, PartySnap{.name = "G", .phone = "1"}, 1);
  EXPECT_EQ(out, "{\n    \"name\": \"G\",\n    \"phone\": \"1\"\n  }");
}

TEST(PartySnapJson, AcceptedForms) {
  struct Case { std::string_view text; PartySnap want; };
  const Case kCases[] = {
      {R"({"name":""})", {}},
      {R"({"name":"G","address":null})", {.name = "G"}},
      {R"({"name":"G","address":""})", {.name = "G", .address = ""}},
      // A whole party without its structured address: the party's own
      // members are skipped.
      {R"({"id":"a","profile_id":"p","name":"G","email":"e","phone":"1","tax_id":"t",)"
       R"("default_currency":"EUR","default_due_terms":3,"notes":"n","archived":false})",
       {.name = "G", .email = "e", .phone = "1", .tax_id = "t"}},
      {R"(["G"])", {.name = "G"}},
      {R"(["G",null,null,"1"])", {.name = "G", .phone = "1"}},
  };
  for (const auto& c : kCases) {
    auto t = read_party_snap_from_json_text(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.text;
    auto b = read_party_snap_from_json_bytes(bytes_of(c.text));
    ASSERT_TRUE(b) << c.text << ": " << b.error().message;
    EXPECT_EQ(*b, c.want) << c.text;
    auto v = deserialize_party_snap_from_value(value_of(c.text));
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST(PartySnapJson, RefusedForms) {
  // An empty expected error means that the case is not tried on that road. In the duplicate case,
  // column 32 is the end of the second "email" key: the null before it already counts as a first
  // value. With six elements the value road counts them all, while the text road stops at column
  // 26, where the sixth begins.
  struct Case { std::string_view text; std::string_view value_error; std::string_view text_error; };
  constexpr Case kCases[] = {
      {"{}", "missing field `name`", "missing field `name` at line 1 column 2"},
      {R"({"name":null})", "invalid type: null, expected a string",
       "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"G","tax_id":7})", "invalid type: integer `7`, expected a string", ""},
      {R"({"name":"G","address":{"line1":"1 Road"}})", "invalid type: map, expected a string", ""},
      {R"({"id":"a","profile_id":"p","name":"G","address":{},"archived":false})",
       "invalid type: map, expected a string", ""},
      {R"({"name":"G","email":null,"email":"e"})", "", "duplicate field `email` at line 1 column 32"},
      {"[]", "invalid length 0, expected struct PartySnap with 5 elements",
       "invalid length 0, expected struct PartySnap with 5 elements at line 1 column 2"},
      {R"(["G",null,null,null,null,null])", "invalid length 6, expected fewer elements in array",
       "trailing characters at line 1 column 26"},
      {R"("G")", "invalid type: string \"G\", expected struct PartySnap", ""},
      {"null", "invalid type: null, expected struct PartySnap", ""},
  };
  for (const auto& c : kCases) {
    if (!c.value_error.empty()) {
      EXPECT_EQ(error_of(deserialize_party_snap_from_value(value_of(c.text))), c.value_error) << c.text;
    }
    if (!c.text_error.empty()) {
      EXPECT_EQ(error_of(read_party_snap_from_json_text(c.text)), c.text_error) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvane
