/*
 * Pins the JSON form of lines, discounts, totals, line editor records and number styles, down to
 * the wording of the errors. Reading takes two roads: from_value_text parses to a json::Value
 * first and converts that, while the text readers work straight from the characters. Both accept
 * the same forms, but a text reader's message also carries a line and column, and the repeated-key
 * tests go through that road. Written output is compared character by character, so the order of
 * members matters.
 */
#include "model/line_json.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::from_value_text;

// The optional catalog_id, unit and discount are left unset, so this line shows what is written,
// and what may be left out, when they are absent.
const Line kPlainLine{
    .id = "l1", .description = "Hours", .qty = 200, .unit_price = 100000000, .tax_rate = 20000};

// Sets all eight members, with values that are easy to lose or garble: an empty but present unit,
// a zero tax_rate, a negative qty, the lowest 64-bit integer, and a description with a tab,
// quotes, a backslash, a control character and a two-byte UTF-8 letter.
Line full_line() {
  return Line{.id = "l2",
              .catalog_id = "c9",
              .description = "Tab\there \"q\" \\ \x01 / \xC3\xA9",
              .qty = -100,
              .unit = "",
              .unit_price = 5,
              .discount = Discount::fixed(kInt64Min),
              .tax_rate = 0};
}

TEST(LineJson, WritesPresentMembersInDeclarationOrder) {
  EXPECT_EQ(
      json::to_json(kPlainLine),
      R"({"id":"l1","description":"Hours","qty":200,"unit_price":100000000,"tax_rate":20000})");
  EXPECT_EQ(
      json::to_json(full_line()),
      R"({"id":"l2","catalog_id":"c9","description":"Tab\there \"q\" \\ \u0001 / )"
      "\xC3\xA9"
      R"(","qty":-100,"unit":"","unit_price":5,"discount":{"kind":"fixed","value":-9223372036854775808},"tax_rate":0})");
}

TEST(LineJson, PrettyFormIndentsTheNestedDiscount) {
  Line l = kPlainLine;
  // Set last, yet written between unit_price and tax_rate, since order follows the declaration and
  // not the assignment.
  l.discount = Discount::rate(2500);
  EXPECT_EQ(json::to_pretty_json(l),
            "{\n"
            "  \"id\": \"l1\",\n"
            "  \"description\": \"Hours\",\n"
            "  \"qty\": 200,\n"
            "  \"unit_price\": 100000000,\n"
            "  \"discount\": {\n"
            "    \"kind\": \"rate\",\n"
            "    \"value\": 2500\n"
            "  },\n"
            "  \"tax_rate\": 20000\n"
            "}");
}

TEST(LineJson, ListRoundTripsThroughTheColumnText) {
  const std::vector<Line> lines{kPlainLine, full_line()};
  const std::string text = encode_line_list_json(lines);
  // The full line takes part, so the escapes and the lowest integer must survive the trip as well.
  EXPECT_EQ(read_line_list_from_json_text(text).value(), lines);
  EXPECT_EQ(encode_line_list_json({}), "[]");
  // Blanks around the array are allowed.
  EXPECT_TRUE(read_line_list_from_json_text(" [] ").value().empty());
}

// Every form must read as the same kPlainLine on both roads.
TEST(LineJson, ReadsEveryAcceptedForm) {
  struct Case {
    std::string_view name;
    std::string_view json;
  };
  // Keys match by exact case, so "Qty":7 is skipped as unknown and qty stays 200. In the array
  // form the place decides the member: places 1, 4 and 6, counted from 0, are catalog_id, unit and
  // discount, and null leaves them unset.
  const Case cases[] = {
      {.name = "required keys only",
       .json =
           R"({"id":"l1","description":"Hours","qty":200,"unit_price":100000000,"tax_rate":20000})"},
      {.name = "optional members null",
       .json = R"({"id":"l1","catalog_id":null,"description":"Hours","qty":200,"unit":null,)"
               R"("unit_price":100000000,"discount":null,"tax_rate":20000})"},
      {.name = "other order, unknown and differently cased keys",
       .json = R"({"tax_rate":20000,"Qty":7,"qty":200,"future":{"x":[1]},"unit_price":100000000,)"
               R"("description":"Hours","id":"l1"})"},
      {.name = "array form with nulls",
       .json = R"(["l1",null,"Hours",200,null,100000000,null,20000])"},
  };
  for (const Case& c : cases) {
    auto by_value = from_value_text<Line>(c.json);
    // ASSERT ends the test here on a failed read, so the dereference below always has a value to
    // work on.
    ASSERT_TRUE(by_value.has_value()) << c.name << ": " << by_value.error().message;
    EXPECT_EQ(*by_value, kPlainLine) << c.name;
    auto by_text = json::from_json_text<Line>(c.json);
    ASSERT_TRUE(by_text.has_value()) << c.name << ": " << by_text.error().message;
    EXPECT_EQ(*by_text, kPlainLine) << c.name;
  }
  // An empty string is a value of its own: unit must come back as "" and not as absent.
  EXPECT_EQ(from_value_text<Line>(
                R"({"id":"x","description":"","qty":-100,"unit":"","unit_price":0,"tax_rate":0})")
                ->unit,
            "");
}

// Messages are compared whole, so rewording one in the reader means changing it here.
TEST(LineJson, RefusesFaultyLines) {
  struct Case {
    std::string_view json;
    std::string_view error;  // value road
  };
  // With several keys missing, the first in declaration order is named: {"qty":1,"unit_price":1}
  // also lacks description and tax_rate, but reports id. Six array elements give length 7, just as
  // seven do, because the missing discount is optional and tax_rate, at place 7 counted from 0, is
  // the first required gap. A number with a point or an exponent is refused even when whole, so
  // 1e2 is reported as 100.0. 9223372036854775808 is one above the i64 maximum and is still
  // reported as an integer, out of range.
  const Case cases[] = {
      {.json = R"({"id":"a","description":"d","Qty":1,"unit_price":1,"tax_rate":1})",
       .error = "missing field `qty`"},
      {.json = R"({"qty":1,"unit_price":1})", .error = "missing field `id`"},
      {.json = R"({"id":"a","description":"d","qty":1.5,"unit_price":1,"tax_rate":1})",
       .error = "invalid type: floating point `1.5`, expected i64"},
      {.json = R"({"id":"a","description":"d","qty":1e2,"unit_price":1,"tax_rate":1})",
       .error = "invalid type: floating point `100.0`, expected i64"},
      {.json =
           R"({"id":"a","description":"d","qty":9223372036854775808,"unit_price":1,"tax_rate":1})",
       .error = "invalid value: integer `9223372036854775808`, expected i64"},
      {.json = R"({"id":5,"description":"d","qty":1,"unit_price":1,"tax_rate":1})",
       .error = "invalid type: integer `5`, expected a string"},
      {.json = R"(["a",null,"d",1,null,1,null])",
       .error = "invalid length 7, expected struct Line with 8 elements"},
      {.json = R"(["a",null,"d",1,null,1])",
       .error = "invalid length 7, expected struct Line with 8 elements"},
      {.json = "[]", .error = "invalid length 0, expected struct Line with 8 elements"},
      {.json = R"(["a",null,"d",1,null,1,null,1,9])",
       .error = "invalid length 9, expected fewer elements in array"},
      {.json = R"("a line")", .error = "invalid type: string \"a line\", expected struct Line"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(from_value_text<Line>(c.json)), c.error) << c.json;

  // A null column value is an error, not an empty list.
  EXPECT_EQ(error_of(deserialize_line_list_from_value(testing::parse("null"))),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(error_of(deserialize_line_list_from_value(testing::parse("[true]"))),
            "invalid type: boolean `true`, expected struct Line");
}

// Two faults for which the text road has its own wording and adds a position.
TEST(LineJson, TextReaderRefusesRepeatedKeysAndLongArrays) {
  // Column 36 is the closing quote of the second "discount" key, so the repeat is refused before
  // its value is read. That both values are null makes no difference.
  EXPECT_EQ(
      error_of(json::from_json_text<Line>(
          R"({"id":"a","discount":null,"discount":null,"description":"d","qty":1,"unit_price":1,"tax_rate":1})")),
      "duplicate field `discount` at line 1 column 36");
  // Column 31 is the 9, the first character past the eighth element. The value road calls the same
  // input "invalid length 9".
  EXPECT_EQ(error_of(json::from_json_text<Line>(R"(["a",null,"d",1,null,1,null,1,9])")),
            "trailing characters at line 1 column 31");
  // A bad line in the column fails the whole list.
  EXPECT_FALSE(read_line_list_from_json_text(R"([{"id":"a"}])").has_value());
}

// The tag may come after the value, and unknown members are skipped wherever they stand, even
// nested ones ahead of the tag. In the array form the tag must come first.
TEST(DiscountJson, ReadsTagAnywhereAndEitherForm) {
  struct Case {
    std::string_view json;
    Discount want;
  };
  const Case cases[] = {
      {.json = R"({"kind":"rate","value":2500})", .want = Discount::rate(2500)},
      {.json = R"({"value":500,"kind":"fixed"})", .want = Discount::fixed(500)},
      {.json = R"({"note":[1,{"a":null}],"kind":"fixed","value":1})", .want = Discount::fixed(1)},
      {.json = R"(["fixed",500])", .want = Discount::fixed(500)},
      {.json = R"({"kind":"rate","value":-9223372036854775808})",
       .want = Discount::rate(kInt64Min)},
  };
  for (const Case& c : cases) {
    auto v = from_value_text<Discount>(c.json);
    ASSERT_TRUE(v.has_value()) << c.json << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.json;
    auto t = json::from_json_text<Discount>(c.json);
    ASSERT_TRUE(t.has_value()) << c.json << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.json;
  }
  // Writing puts kind before value whatever the input order was, and the unknown member is gone.
  EXPECT_EQ(json::to_json(*from_value_text<Discount>(R"({"extra":1,"value":7,"kind":"rate"})")),
            R"({"kind":"rate","value":7})");
  EXPECT_EQ(from_value_text<std::optional<Discount>>("null").value(), std::nullopt);
}

// The tag is judged before the value: with value 1.5 and kind "percent", both wrong, the message
// is about percent.
TEST(DiscountJson, RefusesWithTheTagFirst) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // In the array form the lengths count what follows the tag: ["fixed"] has length 0 and
  // ["rate",1,2] has length 2. An empty array has no tag at all, so it reads as a missing kind.
  const Case cases[] = {
      {.json = R"({"kind":"Rate","value":1})",
       .error = "unknown variant `Rate`, expected `rate` or `fixed`"},
      {.json = R"({"value":1})", .error = "missing field `kind`"},
      {.json = R"({"kind":"rate"})", .error = "missing field `value`"},
      {.json = R"({"kind":5,"value":1})",
       .error = "invalid type: integer `5`, expected variant identifier"},
      {.json = R"({"value":1.5,"kind":"percent"})",
       .error = "unknown variant `percent`, expected `rate` or `fixed`"},
      {.json = R"({"kind":"rate","value":1.5})",
       .error = "invalid type: floating point `1.5`, expected i64"},
      {.json = R"({"kind":"rate","value":"1"})",
       .error = "invalid type: string \"1\", expected i64"},
      {.json = R"({"kind":"rate","value":null})", .error = "invalid type: null, expected i64"},
      {.json = R"({"kind":"rate","value":9223372036854775808})",
       .error = "invalid value: integer `9223372036854775808`, expected i64"},
      {.json = R"(["fixed"])",
       .error = "invalid length 0, expected struct variant Discount::Fixed with 1 element"},
      {.json = R"(["rate"])",
       .error = "invalid length 0, expected struct variant Discount::Rate with 1 element"},
      {.json = R"(["rate",1,2])", .error = "invalid length 2, expected 1 element in sequence"},
      {.json = "[]", .error = "missing field `kind`"},
      {.json = "5", .error = "invalid type: integer `5`, expected internally tagged enum Discount"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(from_value_text<Discount>(c.json)), c.error) << c.json;
}

TEST(DiscountJson, TextReaderRefusesRepeatedTagOrValue) {
  // The first 23 characters end with the blank after the quoted name, which pins the key and
  // leaves the position open.
  EXPECT_EQ(error_of(json::from_json_text<Discount>(R"({"kind":"rate","kind":"rate","value":1})"))
                .substr(0, 23),
            "duplicate field `kind` ");
  // One character more than above, as value is one letter longer than kind.
  EXPECT_EQ(error_of(json::from_json_text<Discount>(R"({"kind":"rate","value":1,"value":2})"))
                .substr(0, 24),
            "duplicate field `value` ");
}

TEST(TotalsJson, WritesBothFormsExactly) {
  const Totals t{.net = 10000,
                 .discount = 0,
                 .tax = 500,
                 .gross = 10500,
                 .breakdown = {{.rate = 5000, .net = 10000, .tax = 500}}};
  EXPECT_EQ(
      write_totals_json(t),
      R"({"net":10000,"discount":0,"tax":500,"gross":10500,"breakdown":[{"rate":5000,"net":10000,"tax":500}]})");
  // Two spaces per level: a breakdown row opens at four and its members stand at six.
  EXPECT_EQ(
      write_totals_pretty_json(t),
      "{\n  \"net\": 10000,\n  \"discount\": 0,\n  \"tax\": 500,\n  \"gross\": 10500,\n  "
      "\"breakdown\": [\n"
      "    {\n      \"rate\": 5000,\n      \"net\": 10000,\n      \"tax\": 500\n    }\n  ]\n}");
  const Totals empty{};
  EXPECT_EQ(write_totals_json(empty), R"({"net":0,"discount":0,"tax":0,"gross":0,"breakdown":[]})");
  // An empty breakdown stays on one line as [], even in the pretty form.
  EXPECT_EQ(write_totals_pretty_json(empty),
            "{\n  \"net\": 0,\n  \"discount\": 0,\n  \"tax\": 0,\n  \"gross\": 0,\n  "
            "\"breakdown\": []\n}");
  // Each written form is read back through a different entry point, compact as text and pretty as
  // bytes.
  EXPECT_EQ(read_totals_from_json_text(write_totals_json(t)).value(), t);
  EXPECT_EQ(read_totals_from_json_bytes(bytes_of(write_totals_pretty_json(t))).value(), t);
  EXPECT_TRUE(read_totals_from_json_text(write_totals_json(empty))->breakdown.empty());
}

TEST(TotalsJson, ReadsArraysAndRefusesFaults) {
  // The array form also works one level down: [5,6,7] is a whole breakdown row.
  EXPECT_EQ(read_totals_from_json_text(R"([1,2,3,4,[[5,6,7]]])").value(),
            (Totals{.net = 1,
                    .discount = 2,
                    .tax = 3,
                    .gross = 4,
                    .breakdown = {{.rate = 5, .net = 6, .tax = 7}}}));
  // Unknown keys are skipped both in a row (x) and in the totals themselves (y).
  EXPECT_EQ(
      read_totals_from_json_text(
          R"({"net":1,"discount":2,"tax":3,"gross":4,"breakdown":[{"rate":5,"net":6,"tax":7,"x":0}],"y":1})")
          ->breakdown.size(),
      1u);
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // A column is that of the last character read when the fault shows. For a missing breakdown that
  // is the closing brace at 40, for null its last letter at 56, for 100.0 its final digit at 12,
  // and for a repeated tax the closing quote of the second key at 35. Here breakdown is required,
  // so neither null nor leaving it out stands for an empty list.
  const Case cases[] = {
      {.json = R"({"net":1,"discount":2,"tax":3,"gross":4})",
       .error = "missing field `breakdown` at line 1 column 40"},
      {.json = R"({"net":1,"discount":2,"tax":3,"gross":4,"breakdown":null})",
       .error = "invalid type: null, expected a sequence at line 1 column 56"},
      {.json = R"({"net":100.0,"discount":2,"tax":3,"gross":4,"breakdown":[]})",
       .error = "invalid type: floating point `100.0`, expected i64 at line 1 column 12"},
      {.json = R"([1,2,3,4])",
       .error = "invalid length 4, expected struct Totals with 5 elements at line 1 column 9"},
      {.json = R"([1,2,3,4,[],5])", .error = "trailing characters at line 1 column 13"},
      {.json = R"({"net":1,"discount":2,"tax":3,"gross":4,"breakdown":[[5,6]]})",
       .error =
           "invalid length 2, expected struct TaxBreakdownRow with 3 elements at line 1 column 58"},
      {.json = R"({"tax":1,"net":1,"discount":2,"tax":3,"gross":4,"breakdown":[]})",
       .error = "duplicate field `tax` at line 1 column 35"},
      {.json = R"("totals")",
       .error = "invalid type: string \"totals\", expected struct Totals at line 1 column 8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(read_totals_from_json_text(c.json)), c.error) << c.json;
}

// An absent discount is written as null in LineAmountsText, but its key is left out in
// LineAmounts.
TEST(LineEditorJson, WritesAbsentDiscountsTheirTwoWays) {
  const LineAmountsText text{.qty = "1", .unit_price = "100.00", .tax_rate = "5"};
  EXPECT_EQ(json::to_json(text),
            R"({"qty":"1","unit_price":"100.00","tax_rate":"5","discount":null})");
  // A copy, so that text keeps its discount unset.
  LineAmountsText with = text;
  with.discount = DiscountText{.kind = "rate", .value = "2.5"};
  EXPECT_EQ(
      encode_line_amounts_text_list_json(std::vector<LineAmountsText>{with}),
      R"([{"qty":"1","unit_price":"100.00","tax_rate":"5","discount":{"kind":"rate","value":"2.5"}}])");
  const LineAmounts amounts{.qty = 100, .unit_price = 1000000, .tax_rate = 20000};
  EXPECT_EQ(json::to_json(amounts), R"({"qty":100,"unit_price":1000000,"tax_rate":20000})");
  // Both arrays are written even when empty, so a consumer finds the two keys in every result.
  EXPECT_EQ(write_line_amounts_parse_json({}), R"({"lines":[],"errors":[]})");
  // Only the second error sets places, and only that one gets the key in the output; the first
  // shows that an unset count is left out and not written as null.
  const LineAmountsParse failed{
      .errors = {{.line = 2, .field = "qty", .message = "cannot be negative", .reason = "negative"},
                 {.line = 2,
                  .field = "tax_rate",
                  .message = "takes at most 3 decimal places",
                  .reason = "too_many_places",
                  .places = 3}}};
  EXPECT_EQ(write_line_amounts_parse_json(failed),
            R"({"lines":[],"errors":[{"line":2,"field":"qty","message":"cannot be negative","reason":"negative"},)"
            R"({"line":2,"field":"tax_rate","message":"takes at most 3 decimal places","reason":"too_many_places",)"
            R"("places":3}]})");
}

// However an absent discount is written, reading accepts both ways: a missing last element or key,
// and an explicit null.
TEST(LineEditorJson, ReadsArgumentsAndRefusesFaults) {
  EXPECT_EQ(from_value_text<LineAmounts>("[100,1000000,20000]").value(),
            (LineAmounts{.qty = 100, .unit_price = 1000000, .tax_rate = 20000}));
  EXPECT_EQ(from_value_text<LineAmounts>(R"([100,1000000,20000,null])").value().discount,
            std::nullopt);
  EXPECT_EQ(from_value_text<LineAmountsText>(R"({"qty":"1","unit_price":"2","tax_rate":"3"})")
                .value()
                .discount,
            std::nullopt);
  // The nested discount may take the array form too, inside an outer array.
  EXPECT_EQ(from_value_text<LineAmountsText>(R"(["1","2","3",["fixed","4"]])").value().discount,
            (DiscountText{.kind = "fixed", .value = "4"}));
  EXPECT_EQ(from_value_text<DiscountText>(R"({"kind":"rate","value":"1","x":0})").value(),
            (DiscountText{.kind = "rate", .value = "1"}));
  struct Case {
    std::string_view what;
    // Owns its text, because error_of returns a temporary that a string_view would outlive.
    std::string error;
  };
  // Paired by index with want below, so a row added, removed or moved here needs the same change
  // there. The bad "half" discount shows that a nested error comes through with its own message.
  const Case cases[] = {
      {.what = "two elements", .error = error_of(from_value_text<LineAmounts>("[100,1000000]"))},
      {.what = "five elements", .error = error_of(from_value_text<LineAmounts>("[1,2,3,null,5]"))},
      {.what = "qty a number",
       .error = error_of(
           from_value_text<LineAmountsText>(R"({"qty":1,"unit_price":"2","tax_rate":"3"})"))},
      {.what = "text array short", .error = error_of(from_value_text<LineAmountsText>(R"(["1"])"))},
      {.what = "discount a string",
       .error = error_of(from_value_text<LineAmountsText>(R"(["1","2","3","4"])"))},
      {.what = "discount text without value",
       .error = error_of(from_value_text<DiscountText>(R"({"kind":"fixed"})"))},
      {.what = "discount text short array",
       .error = error_of(from_value_text<DiscountText>(R"(["fixed"])"))},
      {.what = "amounts discount bad",
       .error = error_of(from_value_text<LineAmounts>(R"([1,2,3,{"kind":"half","value":1}])"))},
      {.what = "amounts a string", .error = error_of(from_value_text<LineAmounts>(R"("x")"))},
  };
  // A missing discount is not the fault in the short arrays: [100,1000000] stops at tax_rate,
  // place 2 counted from 0, hence length 2.
  const std::string_view want[] = {
      "invalid length 2, expected struct LineAmounts with 4 elements",
      "invalid length 5, expected fewer elements in array",
      "invalid type: integer `1`, expected a string",
      "invalid length 1, expected struct LineAmountsText with 4 elements",
      "invalid type: string \"4\", expected struct DiscountText",
      "missing field `value`",
      "invalid length 1, expected struct DiscountText with 2 elements",
      "unknown variant `half`, expected `rate` or `fixed`",
      "invalid type: string \"x\", expected struct LineAmounts",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].error, want[i]) << cases[i].what;
}

// A style can be read from its bare name or from an object with that name as its one key and null
// as the value. Writing uses the bare name.
TEST(NumberStyleJson, ReadsNamesAndOneMemberObjects) {
  EXPECT_EQ(read_number_style_from_json_text(R"( "space_thousands_comma_decimal" )").value(),
            NumberStyle::space_thousands_comma_decimal);
  EXPECT_EQ(
      read_number_style_from_json_bytes(bytes_of(R"({"period_thousands_comma_decimal":null})"))
          .value(),
      NumberStyle::period_thousands_comma_decimal);
  EXPECT_EQ(deserialize_number_style_from_value(
                testing::parse(R"({"comma_thousands_period_decimal":null})"))
                .value(),
            NumberStyle::comma_thousands_period_decimal);
  EXPECT_EQ(json::to_json(NumberStyle::space_thousands_comma_decimal),
            R"("space_thousands_comma_decimal")");

  // Shared by both roads: the value road gives exactly this text, and the text road adds the
  // position.
  const std::string unknown =
      "unknown variant `Comma`, expected one of `comma_thousands_period_decimal`, "
      "`period_thousands_comma_decimal`, `space_thousands_comma_decimal`";
  EXPECT_EQ(error_of(read_number_style_from_json_text(R"("Comma")")),
            unknown + " at line 1 column 7");
  // Only the start is compared, up to the blank after the last word shown, so the rest of the
  // message is left open.
  EXPECT_EQ(error_of(read_number_style_from_json_text("null")).substr(0, 15), "expected value ");
  EXPECT_EQ(error_of(read_number_style_from_json_text(R"({"space_thousands_comma_decimal":1})"))
                .substr(0, 41),
            "invalid type: integer `1`, expected unit ");
  EXPECT_EQ(error_of(deserialize_number_style_from_value(testing::parse(R"("Comma")"))), unknown);
  // An object must have exactly one key to name a style, so an empty one is refused before a name
  // is looked at.
  EXPECT_EQ(error_of(deserialize_number_style_from_value(testing::parse("{}"))),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(error_of(deserialize_number_style_from_value(testing::parse("5"))),
            "invalid type: integer `5`, expected string or map");
  // On the value road the message ends at "unit", so it can be compared whole, unlike the text
  // road's above.
  EXPECT_EQ(error_of(deserialize_number_style_from_value(
                testing::parse(R"({"space_thousands_comma_decimal":false})"))),
            "invalid type: boolean `false`, expected unit");
}

}  // namespace
}  // namespace quorvane
