/*
 * Pins the JSON form of a party: what the compact and pretty writers put out, and what the readers
 * take or refuse. Single parties are read from bytes and from a parsed value, and lists from
 * bytes. Both single-party roads must give the same result for accepted input, but only the bytes
 * road adds a line and column to its errors. The argument test goes one step further out and
 * checks the prefix that a command puts before the same reader errors.
 */
#include "model/party.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/json_roads.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

// Sets all eleven members, so that one lost on the way shows up in a comparison. The lower-case
// currency and the negative due terms must come through unchanged, which shows that reading and
// writing neither normalise nor range-check them.
Party full_party() {
  return Party{.id = "pa1",
               .profile_id = "pr1",
               .name = "Globex",
               .address = {.line1 = "1 Road", .country = "Freedonia"},
               .email = "ap@globex.test",
               .phone = "+1",
               .tax_id = "GB1",
               .default_currency = "eur",
               .default_due_terms = -7,
               .notes = "slow payer",
               .archived = true};
}

// Serves both as the writer's expected output and as reader input, so member order and spacing
// must match the compact writer exactly.
constexpr std::string_view kFullCompact =
    R"({"id":"pa1","profile_id":"pr1","name":"Globex","address":{"line1":"1 Road","country":"Freedonia"},)"
    R"("email":"ap@globex.test","phone":"+1","tax_id":"GB1","default_currency":"eur",)"
    R"("default_due_terms":-7,"notes":"slow payer","archived":true})";

TEST(PartyJson, WritersKeepDeclarationOrderAndLeaveAbsentFieldsOut) {
  std::string out;
  write_party_json(out, full_party());
  EXPECT_EQ(out, kFullCompact);

  out.clear();
  // The name, address and archived flag are written even at their defaults, unlike the optional
  // members.
  write_party_json(out, Party{.id = "n", .profile_id = "p"});
  EXPECT_EQ(out, R"({"id":"n","profile_id":"p","name":"","address":{},"archived":false})");

  out.clear();
  // An email that is present but empty is still written.
  write_party_pretty_json(out, Party{.id = "n", .profile_id = "p", .email = ""}, 0);
  EXPECT_EQ(out,
            "{\n  \"id\": \"n\",\n  \"profile_id\": \"p\",\n  \"name\": \"\",\n  \"address\": {},\n"
            "  \"email\": \"\",\n  \"archived\": false\n}");

  // An empty list stays on one line, even in pretty form.
  EXPECT_EQ(write_party_list_pretty_json({}), "[]");
  const std::vector<Party> list = {full_party(), Party{.id = "n", .profile_id = "p"}};
  const std::string pack = write_party_list_pretty_json(list);
  EXPECT_TRUE(pack.starts_with("[\n  {\n    \"id\": \"pa1\",\n")) << pack;
  // List elements sit at depth 1, so the members of the nested address are indented by six spaces.
  EXPECT_NE(pack.find("    \"address\": {\n      \"line1\": \"1 Road\",\n      \"country\": \"Freedonia\"\n    },\n"),
            std::string::npos);
  EXPECT_TRUE(pack.ends_with("    \"archived\": false\n  }\n]")) << pack;
  auto back = read_party_list_from_json_bytes(bytes_of(pack));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, list);
}

TEST(PartyJson, AcceptedForms) {
  struct Case { std::string_view text; Party want; };
  // The cases rely on the untouched members keeping their defaults: an empty address, archived
  // false and no optional values.
  const Party base{.id = "a", .profile_id = "p", .name = "N"};
  auto edit = [&](auto f) { Party p = base; f(p); return p; };
  // Unknown members are skipped, and names are case-sensitive, so "Name" does not overwrite
  // "name". An array is read by position and may stop after the third element, since the rest have
  // defaults. In the long array the 0 at index 8 gives due terms that are present and zero, which
  // differs from null. -2147483648 is the lowest 32-bit value.
  const Case kCases[] = {
      {R"({"id":"a","profile_id":"p","name":"N"})", base},
      {std::string_view(kFullCompact), full_party()},
      {R"({"id":"a","profile_id":"p","name":"N","email":"","default_due_terms":null,"notes":null})",
       edit([](Party& p) { p.email = ""; })},
      {R"({"id":"a","profile_id":"p","name":"N","default_due_terms":-2147483648})",
       edit([](Party& p) { p.default_due_terms = -2147483648; })},
      {R"({"id":"a","profile_id":"p","name":"N","due_days":30,"currency":"USD","created_at":1,"Name":"x"})", base},
      {R"(["a","p","N"])", base},
      {R"(["a","p","N",["1 Road"],null,null,null,null,0,null,false])",
       edit([](Party& p) { p.address.line1 = "1 Road"; p.default_due_terms = 0; })},
  };
  for (const auto& c : kCases) {
    auto b = read_party_from_json_bytes(bytes_of(c.text));
    ASSERT_TRUE(b) << c.text << ": " << b.error().message;
    EXPECT_EQ(*b, c.want) << c.text;
    auto v = deserialize_party_from_value(value_of(c.text));
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST(PartyJson, RefusedForms) {
  // An empty bytes error means the case is only looked at on the value road.
  struct Case { std::string_view text; std::string_view value_error; std::string_view bytes_error; };
  // With several required members missing, the first declared is named, so "id" comes before
  // "name". The archived flag may be left out but may not be null. 30.0 is refused although it is
  // whole, because a number with a fraction part counts as floating point. For twelve elements,
  // column 53 is where the twelfth begins: the bytes road stops after eleven.
  constexpr Case kCases[] = {
      {R"({"profile_id":"p"})", "missing field `id`", "missing field `id` at line 1 column 18"},
      {R"({"id":"a","profile_id":"p"})", "missing field `name`", ""},
      {R"({"id":"a","profile_id":"p","name":"N","archived":null})",
       "invalid type: null, expected a boolean", ""},
      {R"({"id":"a","profile_id":"p","name":"N","archived":1})",
       "invalid type: integer `1`, expected a boolean", ""},
      {R"({"id":"a","profile_id":"p","name":"N","archived":"true"})",
       "invalid type: string \"true\", expected a boolean", ""},
      {R"({"id":"a","profile_id":"p","name":"N","address":null})",
       "invalid type: null, expected struct Address", ""},
      {R"({"id":"a","profile_id":"p","name":"N","default_due_terms":2147483648})",
       "invalid value: integer `2147483648`, expected i32", ""},
      {R"({"id":"a","profile_id":"p","name":"N","default_due_terms":30.0})",
       "invalid type: floating point `30.0`, expected i32", ""},
      {R"({"id":"a","profile_id":"p","name":"N","default_due_terms":30.5})",
       "invalid type: floating point `30.5`, expected i32", ""},
      {R"({"id":"a","profile_id":"p","name":"N","default_due_terms":"30"})",
       "invalid type: string \"30\", expected i32", ""},
      {R"({"id":"a","name":"N","name":"M"})", "", "duplicate field `name` at line 1 column 27"},
      {"[]", "invalid length 0, expected struct Party with 11 elements",
       "invalid length 0, expected struct Party with 11 elements at line 1 column 2"},
      {R"(["a","p"])", "invalid length 2, expected struct Party with 11 elements", ""},
      {R"(["a","p","N",{},null,null,null,null,null,null,false,"x"])",
       "invalid length 12, expected fewer elements in array", "trailing characters at line 1 column 53"},
      {"null", "invalid type: null, expected struct Party", "invalid type: null, expected struct Party at line 1 column 4"},
  };
  for (const auto& c : kCases) {
    // An empty value error skips the value road in the same way, as the duplicate name case does.
    if (!c.value_error.empty()) {
      EXPECT_EQ(error_of(deserialize_party_from_value(value_of(c.text))), c.value_error) << c.text;
    }
    if (!c.bytes_error.empty()) {
      EXPECT_EQ(error_of(read_party_from_json_bytes(bytes_of(c.text))), c.bytes_error) << c.text;
    }
  }
}

TEST(PartyJson, SavePartyArgument) {
  struct Case { std::string_view args; std::string_view error; };
  // A missing key and an explicit null are different faults: the first is reported as a missing
  // key, the second reaches the party reader and fails there as a wrong type.
  constexpr Case kCases[] = {
      {R"({"profileId":"p"})",
       "invalid args `party` for command `save_party`: command save_party missing required key party"},
      {R"({"party":"Globex"})",
       "invalid args `party` for command `save_party`: invalid type: string \"Globex\", expected struct Party"},
      {R"({"party":12})", "invalid args `party` for command `save_party`: invalid type: integer `12`, expected struct Party"},
      {R"({"party":null})", "invalid args `party` for command `save_party`: invalid type: null, expected struct Party"},
      {R"({"party":["a","p","N",{},null,null,null,null,null,null,false,1]})",
       "invalid args `party` for command `save_party`: invalid length 12, expected fewer elements in array"},
  };
  for (const auto& c : kCases) {
    const json::Value v = value_of(c.args);
    EXPECT_EQ(error_of(decode_save_party_arg(json::Args("save_party", v))), c.error) << c.args;
  }
  // The short positional form is accepted inside command arguments too.
  const json::Value ok = value_of(R"({"party":["a","p","N"]})");
  auto p = decode_save_party_arg(json::Args("save_party", ok));
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(*p, (Party{.id = "a", .profile_id = "p", .name = "N"}));
}

TEST(PartyJson, ListFailsAsAWholeOnItsFirstBadElement) {
  const std::string text = R"([{"id":"a","profile_id":"p","name":"N"},{"id":"b","profile_id":"p"}])";
  // The first element is valid, yet no partial list is returned. Column 67 is the closing brace of
  // the second object, the point where its missing name is noticed.
  EXPECT_EQ(error_of(read_party_list_from_json_bytes(bytes_of(text))), "missing field `name` at line 1 column 67");
  // error_of gives "<read>" when reading succeeds, so this line expects success: white space after
  // the list is allowed.
  EXPECT_EQ(error_of(read_party_list_from_json_bytes(bytes_of("[] \n"))), "<read>");
}

}  // namespace
}  // namespace quorvane
