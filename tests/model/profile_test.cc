/*
 * Pins the JSON form of a profile, from single members up to whole lists. A full sample and a text
 * with only the required members are the base for nearly all cases, which add, replace or drop
 * members and then read the result. Text and bytes are parsed while being read, so their errors
 * carry a line and column; the value road works on a parsed tree and reports the bare message.
 * Further tests cover the array form, in which the position alone decides the member, and the save
 * command's argument.
 */
#include "model/profile.h"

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

// Gives all 21 members a value, and picks ones that differ from the defaults where a default
// exists: true for the flags, Letter for the paper and other styles than the first. A member that
// a reader skips therefore cannot pass unnoticed.
Profile full_profile() {
  Profile p;
  p.id = "p1";
  p.display_name = "Acme";
  p.legal_name = "Acme LLC";
  p.trading_name = "Acme";
  p.is_company = true;
  p.address = {.line1 = "1 Main St", .city = "Springfield"};
  p.phone = "+1 555";
  p.email = "a@acme.test";
  p.website = "acme.test";
  p.tax_id = "T1";
  p.tax_id_label = "VAT No.";
  p.second_id = "L2";
  p.second_id_label = "Licence";
  p.default_tax_rate = 5000;
  p.prices_include_tax = true;
  p.payment_note = "Pay to IBAN X";
  p.currency = "USD";
  p.due_in_days = 30;
  p.paper_size = Paper::Letter;
  p.number_style = NumberStyle::period_thousands_comma_decimal;
  p.date_style = DateStyle::d_month_yyyy;
  return p;
}

// Must match the compact writer character by character, including member order, since it is
// compared with its output as well as read.
constexpr std::string_view kFullCompact =
    R"({"id":"p1","display_name":"Acme","legal_name":"Acme LLC","trading_name":"Acme",)"
    R"("is_company":true,"address":{"line1":"1 Main St","city":"Springfield"},"phone":"+1 555",)"
    R"("email":"a@acme.test","website":"acme.test","tax_id":"T1","tax_id_label":"VAT No.",)"
    R"("second_id":"L2","second_id_label":"Licence","default_tax_rate":5000,)"
    R"("prices_include_tax":true,"payment_note":"Pay to IBAN X","currency":"USD","due_in_days":30,)"
    R"("paper_size":"Letter","number_style":"period_thousands_comma_decimal",)"
    R"("date_style":"d_month_yyyy"})";

// The nine required members only.
constexpr std::string_view kRequiredOnly =
    R"({"id":"p1","display_name":"Acme","legal_name":"Acme LLC","is_company":false,)"
    R"("currency":"USD","due_in_days":30,"paper_size":"A4",)"
    R"("number_style":"comma_thousands_period_decimal","date_style":"ymd"})";

// kRequiredOnly with `members` put first, so that an error in them is met
// before anything else.
std::string with(std::string_view members) {
  // substr(1) drops the opening brace of the base object, so `"tax_id":""` yields
  // `{"tax_id":"","id":"p1",...`. The members must not be empty, or a stray comma follows the
  // brace, and must not repeat a required name, or the text reader reports a duplicate.
  return "{" + std::string(members) + "," + std::string(kRequiredOnly.substr(1));
}

TEST(ProfileJson, CompactWriterAndEveryReaderAgree) {
  const Profile p = full_profile();
  EXPECT_EQ(encode_profile_json(p), kFullCompact);

  auto text = read_profile_from_json_text(kFullCompact);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, p);
  // The pretty text is read through the bytes road, so that its line breaks and indents are parsed
  // as well.
  const std::string pretty = json::to_pretty_json(p);
  auto bytes = read_profile_from_json_bytes(bytes_of(pretty));
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, p);
  auto value = deserialize_profile_from_value(value_of(kFullCompact));
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(*value, p);
}

TEST(ProfileJson, RequiredOnlyObjectTakesDefaultsAndWritesElevenMembers) {
  auto p = read_profile_from_json_text(kRequiredOnly);
  ASSERT_TRUE(p) << p.error().message;
  // The address and the tax flag are not required on input, but they are always held as plain
  // values, so the writer adds them to the nine required members and arrives at eleven.
  EXPECT_EQ(p->address, Address{});
  EXPECT_FALSE(p->prices_include_tax);
  EXPECT_EQ(p->trading_name, std::nullopt);
  EXPECT_EQ(p->default_tax_rate, std::nullopt);
  EXPECT_EQ(encode_profile_json(*p),
            R"({"id":"p1","display_name":"Acme","legal_name":"Acme LLC","is_company":false,)"
            R"("address":{},"prices_include_tax":false,"currency":"USD","due_in_days":30,)"
            R"("paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"})");

  std::string pretty;
  // Depth 1 shifts the members to four spaces and the closing brace to two, while the opening
  // brace stays unindented.
  write_profile_pretty_json(pretty, *p, 1);
  EXPECT_EQ(pretty,
            "{\n"
            "    \"id\": \"p1\",\n"
            "    \"display_name\": \"Acme\",\n"
            "    \"legal_name\": \"Acme LLC\",\n"
            "    \"is_company\": false,\n"
            "    \"address\": {},\n"
            "    \"prices_include_tax\": false,\n"
            "    \"currency\": \"USD\",\n"
            "    \"due_in_days\": 30,\n"
            "    \"paper_size\": \"A4\",\n"
            "    \"number_style\": \"comma_thousands_period_decimal\",\n"
            "    \"date_style\": \"ymd\"\n"
            "  }");
}

TEST(ProfileJson, AcceptedMemberValues) {
  struct Case { std::string_view members; Profile want; };
  // Leaves the paper, the styles and is_company untouched, which works only because their defaults
  // equal the values in kRequiredOnly: A4, comma thousands with a period decimal, ymd and false.
  Profile base;
  base.id = "p1";
  base.display_name = "Acme";
  base.legal_name = "Acme LLC";
  base.currency = "USD";
  base.due_in_days = 30;
  auto edit = [&](auto f) { Profile p = base; f(p); return p; };
  // Null means absent for optional members, but an empty string is kept as a value. The array
  // given as address is read by position, so its third element is the city and the null in the
  // middle leaves that part absent.
  const Case kCases[] = {
      {R"("trading_name":null,"phone":null,"default_tax_rate":null)", base},
      {R"("tax_id":"")", edit([](Profile& p) { p.tax_id = ""; })},
      {R"("default_tax_rate":-5000)", edit([](Profile& p) { p.default_tax_rate = -5000; })},
      {R"("prices_include_tax":true)", edit([](Profile& p) { p.prices_include_tax = true; })},
      {R"("address":["a",null,"c"])", edit([](Profile& p) { p.address = {.line1 = "a", .city = "c"}; })},
      // Stored column names and row columns are not member names.
      {R"("due_days":1,"paper":"Letter","addr1":"x","archived":true,"created_at":{"a":[1]})", base},
  };
  // Later members of the same name would be duplicates, so the overriding
  // members replace the required ones by being put in a fresh object.
  const struct { std::string_view text; Profile want; } kReplacing[] = {
      {R"({"id":"p1","display_name":"Acme","legal_name":"Acme LLC","is_company":false,"currency":"USD",)"
       R"("due_in_days":-2147483648,"paper_size":{"Letter":null},"number_style":"space_thousands_comma_decimal",)"
       R"("date_style":{"dmy":null}})",
       edit([](Profile& p) {
         // The lowest 32-bit value, to show that the range is accepted down to its end and that
         // negative days are not refused.
         p.due_in_days = -2147483648;
         // An enum may also be given as an object with the variant as its single key and null as
         // its value.
         p.paper_size = Paper::Letter;
         p.number_style = NumberStyle::space_thousands_comma_decimal;
         p.date_style = DateStyle::dmy;
       })},
  };
  for (const auto& c : kCases) {
    const std::string text = with(c.members);
    auto t = read_profile_from_json_text(text);
    ASSERT_TRUE(t) << c.members << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.members;
    auto v = deserialize_profile_from_value(value_of(text));
    ASSERT_TRUE(v) << c.members << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.members;
  }
  for (const auto& c : kReplacing) {
    auto t = read_profile_from_json_text(c.text);
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(*t, c.want);
    // Whichever form was read, the writer puts out the plain string.
    EXPECT_NE(encode_profile_json(*t).find(R"("paper_size":"Letter")"), std::string::npos);
    EXPECT_NE(encode_profile_json(*t).find(R"("date_style":"dmy")"), std::string::npos);
  }
}

TEST(ProfileJson, RefusedMemberValuesOnTheValueRoad) {
  struct Case { std::string_view members; std::string_view error; };
  // The two large numbers fail differently. 9223372036854775808 is 2^63, which still parses as an
  // unsigned integer and is then out of range for i64. 18446744073709551616 is 2^64, too large for
  // any 64-bit integer, so it parses as floating point and is refused for its type.
  constexpr Case kCases[] = {
      {R"("address":null)", "invalid type: null, expected struct Address"},
      {R"("address":"1 Main St")", "invalid type: string \"1 Main St\", expected struct Address"},
      {R"("prices_include_tax":null)", "invalid type: null, expected a boolean"},
      {R"("prices_include_tax":1)", "invalid type: integer `1`, expected a boolean"},
      {R"("default_tax_rate":5.5)", "invalid type: floating point `5.5`, expected i64"},
      {R"("default_tax_rate":9223372036854775808)",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("default_tax_rate":18446744073709551616)",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {R"("trading_name":7)", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(error_of(deserialize_profile_from_value(value_of(with(c.members)))), c.error) << c.members;
  }
  // Members that replace a required one.
  struct Replace { std::string_view key; std::string_view value; std::string_view error; };
  // Variant names are case-sensitive, so "letter" is unknown. The object form needs exactly one
  // key: none and two give the same message, and a value other than null under the right key is
  // refused as not being a unit. With two variants the message joins them by "or"; with more it
  // lists them after "one of".
  constexpr Replace kReplaced[] = {
      {"due_in_days", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"due_in_days", "30.0", "invalid type: floating point `30.0`, expected i32"},
      {"due_in_days", R"("30")", "invalid type: string \"30\", expected i32"},
      {"is_company", "null", "invalid type: null, expected a boolean"},
      {"paper_size", R"("letter")", "unknown variant `letter`, expected `A4` or `Letter`"},
      {"paper_size", "4", "invalid type: integer `4`, expected string or map"},
      {"paper_size", "{}", "invalid value: map, expected map with a single key"},
      {"paper_size", R"({"A4":null,"Letter":null})", "invalid value: map, expected map with a single key"},
      {"paper_size", R"({"Letter":1})", "invalid type: integer `1`, expected unit"},
      {"date_style", R"("iso")",
       "unknown variant `iso`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy`"},
      {"number_style", "null", "invalid type: null, expected string or map"},
      {"number_style", R"("comma")",
       "unknown variant `comma`, expected one of `comma_thousands_period_decimal`, "
       "`period_thousands_comma_decimal`, `space_thousands_comma_decimal`"},
  };
  for (const auto& c : kReplaced) {
    // Parsed afresh for each case, since the loop below overwrites a member in place. Adding a
    // second member of that name would test duplicates instead. A key that matches nothing would
    // leave the object valid, and the expected error would then not appear.
    json::Value v = value_of(kRequiredOnly);
    for (auto& [k, m] : v.members())
      if (k == c.key) m = value_of(c.value);
    EXPECT_EQ(error_of(deserialize_profile_from_value(v)), c.error) << c.key << "=" << c.value;
  }
}

TEST(ProfileJson, MissingRequiredFieldsAreNamedInDeclarationOrder) {
  struct Case { std::vector<std::string_view> drop; std::string_view error; };
  // The order in `drop` does not matter: with date_style and currency both gone, currency is named
  // because it is declared earlier.
  const Case kCases[] = {
      {{"legal_name", "currency"}, "missing field `legal_name`"},
      {{"is_company"}, "missing field `is_company`"},
      {{"date_style", "currency"}, "missing field `currency`"},
      {{"date_style"}, "missing field `date_style`"},
  };
  for (const auto& c : kCases) {
    json::Value v = value_of(kRequiredOnly);
    // A reference, so that erasing from it changes `v` itself.
    auto& m = v.members();
    std::erase_if(m, [&](const auto& kv) {
      for (auto d : c.drop)
        if (kv.first == d) return true;
      return false;
    });
    EXPECT_EQ(error_of(deserialize_profile_from_value(v)), c.error);
  }
}

TEST(ProfileJson, PositionalFormNeedsAllTwentyOneElements) {
  const json::Value full = value_of(
      R"(["p1","Acme","Acme LLC","Acme",true,{"line1":"1 Main St","city":"Springfield"},"+1 555",)"
      R"("a@acme.test","acme.test","T1","VAT No.","L2","Licence",5000,true,"Pay to IBAN X","USD",30,)"
      R"("Letter","period_thousands_comma_decimal","d_month_yyyy"])");
  auto whole = deserialize_profile_from_value(full);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(*whole, full_profile());

  // Takes the first n elements of the full array; n must not exceed its 21 elements.
  auto prefix = [&](std::size_t n) {
    json::Value::Array items(full.items().begin(), full.items().begin() + static_cast<long>(n));
    return json::Value(std::move(items));
  };
  // Elements given -> the position named by the error.
  struct Case { std::size_t given; std::size_t named; };
  // The reader passes over absent members that are optional or have a default and names the first
  // required one. With 3 elements, position 3 is the optional trading_name, so the error names 4,
  // is_company. With 5, positions 5 to 15 may all be absent and the error names 16, currency. From
  // there on every member is required, so the two numbers are equal.
  constexpr Case kCases[] = {{0, 0}, {2, 2}, {3, 4}, {4, 4}, {5, 16}, {10, 16}, {16, 16}, {17, 17}, {20, 20}};
  for (const auto& c : kCases) {
    const std::string want =
        "invalid length " + std::to_string(c.named) + ", expected struct Profile with 21 elements";
    EXPECT_EQ(error_of(deserialize_profile_from_value(prefix(c.given))), want) << c.given;
    std::string text;
    json::Writer w(text);
    json::write_value(w, prefix(c.given));
    // The text road appends a position that changes with the length of the text, so it is cut off
    // before comparing. If there were none, find returns npos and the whole message is kept.
    const std::string got = error_of(read_profile_from_json_text(text));
    EXPECT_EQ(got.substr(0, got.find(" at line")), want) << c.given;
  }

  json::Value::Array longer = full.items();
  longer.push_back(json::Value(true));
  EXPECT_EQ(error_of(deserialize_profile_from_value(json::Value(longer))),
            "invalid length 22, expected fewer elements in array");
  std::string text;
  json::Writer w(text);
  json::write_value(w, json::Value(longer));
  // The text ends in `true]`. The bracket is at column size, so the surplus `true` starts at size
  // - 4, and there the reader finds something other than the closing bracket.
  EXPECT_EQ(error_of(read_profile_from_json_text(text)),
            "trailing characters at line 1 column " + std::to_string(text.size() - 4));
}

TEST(ProfileJson, TextRoadErrorsCarryTheirPosition) {
  struct Case { std::string text; std::string_view error; };
  const Case kCases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":null,"id":"b"})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"due_in_days":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 25"},
      {R"({"paper_size":4})", "expected value at line 1 column 15"},
      {R"({"paper_size":{"Letter":1}})", "invalid type: integer `1`, expected unit at line 1 column 25"},
      {R"({"paper_size":"a4"})", "unknown variant `a4`, expected `A4` or `Letter` at line 1 column 18"},
      {"{\n\"address\":null}", "invalid type: null, expected struct Address at line 2 column 14"},
      {R"({"unknown":[1,}, "id":"p"})", "expected value at line 1 column 15"},
      {std::string(kRequiredOnly) + " \t\r\n x", "trailing characters at line 2 column 2"},
      {std::string(kRequiredOnly) + " \t\r\n ", "<read>"},
      {"\"p1\"", "invalid type: string \"p1\", expected struct Profile at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(error_of(read_profile_from_json_text(c.text)), c.error) << c.text;
}

TEST(ProfileJson, SaveProfileArgument) {
  struct Case { std::string_view args; std::string_view error; };
  constexpr Case kCases[] = {
      {R"({})", "invalid args `profile` for command `save_profile`: "
                "command save_profile missing required key profile"},
      {R"({"profile":"x"})", "invalid args `profile` for command `save_profile`: "
                             "invalid type: string \"x\", expected struct Profile"},
      {R"({"profile":3})", "invalid args `profile` for command `save_profile`: "
                           "invalid type: integer `3`, expected struct Profile"},
      {R"({"profile":null})", "invalid args `profile` for command `save_profile`: "
                              "invalid type: null, expected struct Profile"},
  };
  for (const auto& c : kCases) {
    const json::Value v = value_of(c.args);
    EXPECT_EQ(error_of(decode_save_profile_arg(json::Args("save_profile", v))), c.error) << c.args;
  }
  // Wraps the compact text as the value of the "profile" key, so the decoder has to deliver the
  // same profile as the direct readers.
  const json::Value ok = value_of("{\"profile\":" + std::string(kFullCompact) + "}");
  auto p = decode_save_profile_arg(json::Args("save_profile", ok));
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(*p, full_profile());
}

TEST(ProfileJson, Lists) {
  EXPECT_EQ(encode_profile_list_json({}), "[]");
  EXPECT_EQ(write_profile_list_pretty_json({}), "[]");
  const std::vector<Profile> two = {full_profile(), full_profile()};
  EXPECT_EQ(encode_profile_list_json(two), "[" + std::string(kFullCompact) + "," + std::string(kFullCompact) + "]");

  const std::string pretty = write_profile_list_pretty_json(two);
  // The first 20 characters reach exactly to the end of the first id value and show the indent of
  // a list element and of its members.
  EXPECT_EQ(pretty.substr(0, 20), "[\n  {\n    \"id\": \"p1\"");
  EXPECT_NE(pretty.find("    \"address\": {\n      \"line1\": \"1 Main St\",\n      \"city\": \"Springfield\"\n    },\n"),
            std::string::npos);
  EXPECT_TRUE(pretty.ends_with("    \"date_style\": \"d_month_yyyy\"\n  }\n]")) << pretty;
  // Closes the circle: what the pretty list writer puts out must be readable again without loss.
  auto back = read_profile_list_from_json_bytes(bytes_of(pretty));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, two);

  struct Case { std::string text; std::string error; };
  // "<read>" marks success, so blanks around and inside an empty list are fine. An object in place
  // of the list is refused before its first character is consumed, hence column 0. For the empty
  // second element the error is at its closing brace: one bracket, the first object, a comma and
  // two braces make size + 4.
  const Case kCases[] = {
      {" [ ] ", "<read>"},
      {std::string(kRequiredOnly), "invalid type: map, expected a sequence at line 1 column 0"},
      {"[" + std::string(kRequiredOnly) + ",{}]",
       "missing field `id` at line 1 column " + std::to_string(kRequiredOnly.size() + 4)},
      {"[]x", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : kCases) EXPECT_EQ(error_of(read_profile_list_from_json_bytes(bytes_of(c.text))), c.error);
}

}  // namespace
}  // namespace quorvane
