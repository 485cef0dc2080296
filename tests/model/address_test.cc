/*
 * Pins how an address becomes printed lines and how it travels to and from JSON. join_address is
 * checked by itself against a table of addresses. The JSON tests run the compact and pretty
 * writers, then feed samples to three roads: text, raw bytes and an already parsed value. The
 * roads must agree on good input. On bad input the text and bytes roads share one message that
 * ends in a line and column, while the value road's message carries no position.
 */
#include "model/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "model/json_roads.h"

namespace quorvane {
namespace {

TEST(JoinAddress, TrimsDropsBlankLinesAndPutsCityAndPostcodeOnOneLine) {
  // An absent want means that no part had anything to print; the result is then nullopt, not an
  // empty string.
  struct Case { const char* what; Address address; std::optional<std::string> want; };
  // The country picks the order of city and postcode and is also printed. " de " is trimmed and
  // matched in any case, so the postcode goes first, yet the last line keeps the given spelling
  // "de". With no country the city leads, as in "Springfield 62701, IL".
  const Case kCases[] = {
      {.what = "blank and empty parts are dropped",
       .address = {.line1 = " 1 Main St ", .line2 = std::nullopt, .city = "", .region = "   ",
                   .postcode = "12345", .country = "Utopia"},
       .want = "1 Main St\n12345\nUtopia"},
      {.what = "the city first by default, the region after it",
       .address = {.line1 = std::nullopt, .line2 = std::nullopt, .city = "Springfield",
                   .region = "IL", .postcode = "62701", .country = std::nullopt},
       .want = "Springfield 62701, IL"},
      {.what = "a country whose post writes the city first",
       .address = {.line1 = "12 Harbour Road", .city = "Bristol", .postcode = "BS1 4DJ", .country = "United Kingdom"},
       .want = "12 Harbour Road\nBristol BS1 4DJ\nUnited Kingdom"},
      {.what = "the postcode first where the country's post writes it so, by name",
       .address = {.line1 = "3 rue de la République", .city = "Lyon", .postcode = "69002", .country = "France"},
       .want = "3 rue de la République\n69002 Lyon\nFrance"},
      {.what = "by code, in any case",
       .address = {.city = "Berlin", .postcode = "10115", .country = " de "},
       .want = "10115 Berlin\nde"},
      {.what = "a city alone, a postcode alone",
       .address = {.city = "Lyon", .country = "FR"}, .want = "Lyon\nFR"},
      {.what = "inner white space stays, Unicode white space is trimmed",
       .address = {.line1 = "\u00a0Suite  4\u3000", .line2 = "\t\u2028Floor 2\u0085"},
       .want = "Suite  4\nFloor 2"},
      {.what = "nothing present", .address = {}, .want = std::nullopt},
      {.what = "only empty or blank parts",
       .address = {.line1 = "", .line2 = " ", .city = "\u2003", .region = "\n", .postcode = "",
                   .country = "\t"},
       .want = std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(join_address(c.address), c.want) << c.what;
}

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

TEST(AddressJson, WritersLeaveAbsentLinesOutAndEscapeTexts) {
  const Address empty;
  // Starts non-empty to prove that the writers append to the caller's string. An empty address
  // stays {} in the pretty form too, with no line break even at depth 3.
  std::string out = "x";
  write_address_json(out, empty);
  write_address_pretty_json(out, empty, 3);
  EXPECT_EQ(out, "x{}{}");

  // Absent and empty differ: city is left out, while line2 must be written as "". The slash also
  // ends the \x01 escape, which would swallow any hex digits that followed it; slash and é are
  // written unescaped.
  const Address a{.line1 = "Q\"\\\t\x01/é", .line2 = "", .city = std::nullopt, .region = std::nullopt,
                  .postcode = "0", .country = "\u0627\u0644\u0625\u0645\u0627\u0631\u0627\u062a"};
  std::string compact;
  write_address_json(compact, a);
  EXPECT_EQ(compact, "{\"line1\":\"Q\\\"\\\\\\t\\u0001/é\",\"line2\":\"\",\"postcode\":\"0\","
                     "\"country\":\"\u0627\u0644\u0625\u0645\u0627\u0631\u0627\u062a\"}");
  std::string pretty;
  // The last argument is the nesting depth at two spaces a level: at depth 1 the members stand
  // four spaces in and the closing brace two.
  write_address_pretty_json(pretty, Address{.line2 = "b", .country = "c"}, 1);
  EXPECT_EQ(pretty, "{\n    \"line2\": \"b\",\n    \"country\": \"c\"\n  }");

  // The round trip must keep the empty line2 apart from the absent city, or the comparison fails.
  auto back = read_address_from_json_text(compact);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, a);
}

TEST(AddressJson, ReadsObjectsAndShortArraysOnEveryRoad) {
  // Keys match exactly, so Line1 and addr1 are skipped along with whatever they hold, nested
  // values included. Arrays fill the lines by position: ["a",null,"c"] sets line1 and city, and
  // both the null and the missing tail stay absent.
  struct Case { std::string_view text; Address want; };
  const Case kCases[] = {
      {"{}", {}},
      {"[]", {}},
      {R"({"line1":null,"city":""})", {.city = ""}},
      {R"({"Line1":"x","addr1":"y","addr2":{"deep":[null]}})", {}},
      {R"(["a",null,"c"])", {.line1 = "a", .city = "c"}},
      {R"(["1","2","3","4","5","6"])",
       {.line1 = "1", .line2 = "2", .city = "3", .region = "4", .postcode = "5", .country = "6"}},
  };
  for (const auto& c : kCases) {
    auto t = read_address_from_json_text(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.text;
    auto b = read_address_from_json_bytes(bytes_of(c.text));
    ASSERT_TRUE(b) << c.text << ": " << b.error().message;
    EXPECT_EQ(*b, c.want) << c.text;
    auto v = deserialize_address_from_value(value_of(c.text));
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST(AddressJson, RefusesWrongKindsRepeatsAndLongArrays) {
  // The column is where the reader stood when it gave up. A number or literal has been read to its
  // end, so {"city":5} reports 9, but a map or array is refused before its bracket is consumed, so
  // {"city":{}} reports 8, the colon. A repeated key is reported at the key's closing quote, even
  // if the first value was null.
  struct Case { std::string_view text; std::string_view text_error; std::string_view value_error; };
  // The text road stops after six elements and complains at column 26, where the seventh begins;
  // the value road knows the whole length and reports 7.
  constexpr Case kCases[] = {
      {R"({"city":5})", "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `5`, expected a string"},
      {R"({"city":true})", "invalid type: boolean `true`, expected a string at line 1 column 12",
       "invalid type: boolean `true`, expected a string"},
      {R"({"city":{}})", "invalid type: map, expected a string at line 1 column 8",
       "invalid type: map, expected a string"},
      {R"(["a",[]])", "invalid type: sequence, expected a string at line 1 column 5",
       "invalid type: sequence, expected a string"},
      {"null", "invalid type: null, expected struct Address at line 1 column 4",
       "invalid type: null, expected struct Address"},
      {R"("1 Main St")", "invalid type: string \"1 Main St\", expected struct Address at line 1 column 11",
       "invalid type: string \"1 Main St\", expected struct Address"},
      {R"(["1","2","3","4","5","6","7"])", "trailing characters at line 1 column 26",
       "invalid length 7, expected fewer elements in array"},
      {R"(["1","2","3","4","5","6",])", "trailing comma at line 1 column 26", ""},
      {R"({"line1":null,"line1":"b"})", "duplicate field `line1` at line 1 column 21", ""},
      {R"({"line1":"a"} {})", "trailing characters at line 1 column 15", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(error_of(read_address_from_json_text(c.text)), c.text_error) << c.text;
    EXPECT_EQ(error_of(read_address_from_json_bytes(bytes_of(c.text))), c.text_error) << c.text;
    // An empty value_error marks a row that is checked on the text and bytes roads only.
    if (!c.value_error.empty()) {
      EXPECT_EQ(error_of(deserialize_address_from_value(value_of(c.text))), c.value_error) << c.text;
    }
  }
}

TEST(AddressJson, BytesMustBeUtf8) {
  // The byte 0xff can't occur in UTF-8. Only the start of the message is compared, so the reported
  // position is left open.
  const std::string text = "{\"city\":\"a\xff\"}";
  EXPECT_TRUE(error_of(read_address_from_json_bytes(bytes_of(text))).starts_with("invalid unicode code point at"));
}

}  // namespace
}  // namespace quorvane
