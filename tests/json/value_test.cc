// The value road (command arguments): the framework's parsed tree, the
// value reader's texts without position, and the arguments' texts.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.h"
#include "json/records.h"

namespace quorvane {
namespace {

using testrec::Probe;

// Runs both steps of the value road and folds the outcome into one string, so that tables can
// compare it directly. The "parse: " prefix keeps a syntax error in the input from passing for a
// decoding error.
template <class T>
std::string read_value(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v) return "parse: " + v.error().message;
  auto r = json::from_value<T>(*v);
  return r ? std::string("ok") : r.error().message;
}

TEST(JsonValue, ObjectsKeepTheLastKeyInByteOrder) {
  auto v = json::parse_value(R"({"b":1,"a":{"z":1,"y":2},"b":3,"B":4,"\u00e9":5,"a":[]})");
  ASSERT_TRUE(v) << v.error().message;
  const auto& m = v->members();
  // Six members go in and four remain, since "a" and "b" each occur twice. The order is that of
  // the bytes: B is 0x42, a is 0x61, b is 0x62, and é starts with 0xC3.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].first, "B");
  EXPECT_EQ(m[1].first, "a");
  // The later "a" replaces the earlier object whole; nothing of z and y is merged in.
  EXPECT_TRUE(m[1].second.is_array());
  EXPECT_EQ(m[2].first, "b");
  EXPECT_EQ(m[2].second.as_number(), json::Number::pos(3));
  EXPECT_EQ(m[3].first, "\xC3\xA9");
  // The é given as an escape comes out as plain UTF-8, not as an escape again.
  EXPECT_EQ(json::to_json(*v), R"({"B":4,"a":[],"b":3,"é":5})");

  auto n = json::parse_value(R"([-0, 1.5, -3, 18446744073709551615, 1e2, "x", true, null])");
  ASSERT_TRUE(n);
  // Numbers keep their kind: 18446744073709551615, the largest unsigned 64-bit value, stays exact,
  // 1e2 stays a floating point number and so prints as 100.0, and -0 is written as 0.
  EXPECT_EQ(json::to_json(*n), R"([0,1.5,-3,18446744073709551615,100.0,"x",true,null])");
}

TEST(JsonValue, SyntaxErrorsCarryAPosition) {
  auto v = json::parse_value("{\"a\":1,\n\"a\":}");
  ASSERT_FALSE(v);
  // The line break restarts the column count. On the second line the quoted key takes columns 1 to
  // 3 and the colon 4, so the brace standing where a value should be is column 5.
  EXPECT_EQ(v.error().message, "expected value at line 2 column 5");
  auto t = json::parse_value("[1] [2]");
  ASSERT_FALSE(t);
  // A complete first value is not enough: the rest of the input may not hold another one, and the
  // error points at the second bracket.
  EXPECT_EQ(t.error().message, "trailing characters at line 1 column 5");
}

struct Case {
  std::string_view input;
  std::string_view result;
};

// Some rows fix the order of checks. In [1,"a",3] both Inner members decode and only then is the
// extra element counted, giving length 3; in [1,5,3] the wrong second element is reported first.
// 9223372036854775808 is one above the largest i64, so it is an invalid value and not an invalid
// type. An enum may also be written as a map with one key and a null. In quoted strings control
// characters are escaped, U+0085 too, while é stays as it is.
constexpr Case kValueRoad[] = {
    {.input = R"({"id":1})", .result = "ok"},
    // Of several bad members the one whose key sorts first is reported.
    {.input = R"({"text":5,"count":"x","id":1})", .result = R"(invalid type: string "x", expected i32)"},
    {.input = R"({"id":1,"id":"last wins"})", .result = R"(invalid type: string "last wins", expected i64)"},
    {.input = R"({"id":"first","id":2})", .result = "ok"},
    {.input = R"({"count":1})", .result = "missing field `id`"},
    {.input = R"({"id":9223372036854775808})", .result = "invalid value: integer `9223372036854775808`, expected i64"},
    {.input = R"({"id":5.0})", .result = "invalid type: floating point `5.0`, expected i64"},
    {.input = R"({"id":1,"flag":null})", .result = "invalid type: null, expected a boolean"},
    {.input = R"({"id":1,"note":null,"inner":null,"paper":null})", .result = "ok"},
    {.input = R"({"id":1,"inner":[1,"a",3]})", .result = "invalid length 3, expected fewer elements in array"},
    {.input = R"({"id":1,"inner":[1,5,3]})", .result = "invalid type: integer `5`, expected a string"},
    {.input = R"({"id":1,"inner":[]})", .result = "invalid length 0, expected struct Inner with 2 elements"},
    {.input = R"({"id":1,"inner":true})", .result = "invalid type: boolean `true`, expected struct Inner"},
    {.input = R"({"id":1,"style":{"dmy":null}})", .result = "ok"},
    {.input = R"({"id":1,"style":4})", .result = "invalid type: integer `4`, expected string or map"},
    {.input = R"({"id":1,"style":null})", .result = "invalid type: null, expected string or map"},
    {.input = R"({"id":1,"style":["dmy"]})", .result = "invalid type: sequence, expected string or map"},
    {.input = R"({"id":1,"style":{}})", .result = "invalid value: map, expected map with a single key"},
    {.input = R"({"id":1,"style":{"dmy":null,"ymd":null}})", .result = "invalid value: map, expected map with a single key"},
    {.input = R"({"id":1,"style":{"dmy":1}})", .result = "invalid type: integer `1`, expected unit"},
    {.input = R"({"id":1,"style":{"iso":null}})",
     .result = "unknown variant `iso`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy`"},
    {.input = R"({"id":1,"paper":"Letter"})", .result = "ok"},
    {.input = R"({"id":1,"paper":"LETTER"})", .result = "unknown variant `LETTER`, expected `A4` or `Letter`"},
    {.input = R"({"id":1,"tags":{"a":"1","a":"2"}})", .result = "ok"},
    {.input = R"([1,2,3,4.5,false,"",null,"ymd",null,[],{},null,null,null])",
     .result = "invalid length 14, expected fewer elements in array"},
    {.input = R"("x")", .result = R"(invalid type: string "x", expected struct Probe)"},
    {.input = R"({"id":1,"text":"a\"b\\c\nd\u0001\u007f"})", .result = "ok"},
    {.input = R"({"id":1,"count":"a\"b\\c\nd\u0001\u007f\u0085é"})",
     .result = "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\\u{7f}\\u{85}é\", expected i32"},
};

TEST(JsonValue, ValueReader) {
  for (const Case& c : kValueRoad) {
    // EXPECT lets the remaining rows run after a mismatch, and the streamed input shows which row
    // failed.
    EXPECT_EQ(read_value<Probe>(c.input), c.result) << c.input;
  }
  auto dup = json::parse_value(R"({"id":1,"tags":{"a":"1","a":"2"}})");
  ASSERT_TRUE(dup);
  // The table's "ok" for this input does not tell which duplicate survived, so the map's content
  // is checked here.
  EXPECT_EQ(json::from_value<Probe>(*dup)->tags.at("a"), "2");
  // Three elements fill a, b and c, the optional d passes without one, and e at index 4 is
  // missing. The message therefore says 4, not the array's real length 3.
  EXPECT_EQ(read_value<testrec::Gap>("[1,2,3]"), "invalid length 4, expected struct Gap with 5 elements");
}

TEST(JsonArgs, ArgumentTexts) {
  auto v = json::parse_value(R"({"id":5,"payment":{"id":"p","document_id":"d","date":"2026-01-31","amount":250.5,"method":""},"paper":null,"note":"n"})");
  ASSERT_TRUE(v);
  const json::Args args("issue_document", *v);

  auto id = args.required<std::string>("id");
  ASSERT_FALSE(id);
  // The decoder's own message follows a prefix that names the argument and the command.
  EXPECT_EQ(id.error().message,
            "invalid args `id` for command `issue_document`: invalid type: integer `5`, expected a string");
  auto missing = args.required<std::string>("documentId");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "invalid args `documentId` for command `issue_document`: command issue_document missing required key "
            "documentId");
  // An error deep inside an argument is reported under the argument's name alone: the fraction is
  // in amount, yet the message names only payment.
  auto payment = args.required<testrec::Payment>("payment");
  ASSERT_FALSE(payment);
  EXPECT_EQ(payment.error().message,
            "invalid args `payment` for command `issue_document`: invalid type: floating point `250.5`, expected i64");

  auto paper = args.optional<testrec::Paper>("paper");
  ASSERT_TRUE(paper);
  // Two layers are checked: the result holds no error, and the optional inside it is empty. A null
  // and an absent key end the same way.
  EXPECT_FALSE(*paper);
  auto absent = args.optional<std::string>("nothing");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  auto note = args.optional<std::string>("note");
  ASSERT_TRUE(note);
  EXPECT_EQ(**note, "n");
  // Optional excuses a null or absent key only. A value that is present but of the wrong type is
  // still an error.
  auto bad = args.optional<std::int64_t>("note");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, R"(invalid args `note` for command `issue_document`: invalid type: string "n", expected i64)");

  // Arguments that are no object have no keys.
  const json::Value not_object(json::Value::Array{});
  // An array at the top gives the same missing key error as an object without the key, not a type
  // error.
  EXPECT_EQ(json::Args("x", not_object).required<bool>("k").error().message,
            "invalid args `k` for command `x`: command x missing required key k");
}

// A record tagged by "kind", with a hand-written codec over the captured value.
TEST(JsonCodec, TaggedRecordOnEveryRoad) {
  using testrec::Discount;
  using testrec::DiscountKind;
  using testrec::Line;
  // Uses both kinds, one behind the optional and one in the list, so each branch of the codec's
  // write and from_value runs.
  const Line line{.text = "x",
                  .discount = Discount{.kind = DiscountKind::Fixed, .value = 250},
                  .extra = {{.kind = DiscountKind::Rate, .value = 5000}}};
  const std::string text = json::to_json(line);
  EXPECT_EQ(text, R"({"text":"x","discount":{"kind":"fixed","amount":250},"extra":[{"kind":"rate","rate":5000}]})");
  EXPECT_EQ(json::to_json(Line{.text = "y", .discount = std::nullopt, .extra = {}}),
            R"({"text":"y","discount":null,"extra":[]})");

  // Must equal the same line although it is spelled differently: the tag comes last in both
  // objects, and the second gives it as a map with a null.
  auto back = json::from_json_text<Line>(R"({"text":"x","discount":{"amount":250,"kind":"fixed"},"extra":[{"rate":5000,"kind":{"rate":null}}]})");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, line);
  auto v = json::parse_value(text);
  ASSERT_TRUE(v);
  // The parsed tree sorts its keys, so "amount" now stands before "kind" here, and the codec again
  // has to find the tag out of first place.
  auto from_value = json::from_value<Line>(*v);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, line);

  // Columns are those of the captured value's last character. In the first row the discount opens
  // at column 24 and closes at 49, so the error is at 49 and not at the bad "5". In the last row
  // column 62 closes the second list element, the one without an amount. The unclosed object fails
  // while it is still being captured, before the codec sees it.
  struct TextCase {
    std::string_view input;
    std::string_view result;
  };
  // On the text road an error inside the captured value stands at its end.
  constexpr TextCase kCases[] = {
      {.input = R"({"text":"x","discount":{"kind":"rate","rate":"5"}})",
       .result = R"(invalid type: string "5", expected i64 at line 1 column 49)"},
      {.input = R"({"text":"x","discount":{"rate":1}})", .result = "missing field `kind` at line 1 column 33"},
      {.input = R"({"text":"x","discount":{"kind":"rate","kind":"rate","rate":1}})",
       .result = "duplicate field `kind` at line 1 column 61"},
      {.input = R"({"text":"x","discount":{"kind":"cut","rate":1}})",
       .result = "unknown variant `cut`, expected `rate` or `fixed` at line 1 column 46"},
      {.input = R"({"text":"x","discount":{"kind":{"rate":null,"fixed":null},"rate":1}})",
       .result = "expected value at line 1 column 67"},
      {.input = R"({"text":"x","discount":[1]})",
       .result = "invalid type: sequence, expected internally tagged enum Discount at line 1 column 26"},
      {.input = R"({"text":"x","discount":{"kind":"rate","rate":1)", .result = "EOF while parsing an object at line 1 column 46"},
      {.input = R"({"text":"x","extra":[{"kind":"rate","rate":1},{"kind":"fixed"}]})",
       .result = "missing field `amount` at line 1 column 62"},
  };
  for (const TextCase& c : kCases) {
    auto r = json::from_json_text<Line>(c.input);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.result) << c.input;
  }
  // The same inputs as in the table, now from a tree: no position is added, and the tag with two
  // keys gets the value reader's own message.
  EXPECT_EQ(read_value<Line>(R"({"text":"x","discount":{"kind":{"rate":null,"fixed":null},"rate":1}})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_value<Line>(R"({"text":"x","discount":{"kind":"rate","rate":"5"}})"),
            R"(invalid type: string "5", expected i64)");
}

// Types carried as a bare scalar, and a field holding any JSON value.
TEST(JsonCodec, ScalarCarriedTypes) {
  // The extra member dereferences the parse result unchecked, so its literal has to stay valid
  // JSON. Its keys are given as b, a and come out as a, b in the expected text.
  const testrec::Priced p{.price = {1250},
                          .rate = testrec::Rate{5000},
                          .parts = {{1}, {-2}},
                          .extra = *json::parse_value(R"({"b":[1,{"x":null}],"a":"s"})")};
  const std::string text = json::to_json(p);
  EXPECT_EQ(text, R"({"price":1250,"rate":5000,"parts":[1,-2],"extra":{"a":"s","b":[1,{"x":null}]}})");
  auto back = json::from_json_text<testrec::Priced>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, p);
  auto tree = json::parse_value(text);
  ASSERT_TRUE(tree);
  auto fv = json::from_value<testrec::Priced>(*tree);
  ASSERT_TRUE(fv) << fv.error().message;
  EXPECT_EQ(*fv, p);

  struct Case {
    std::string_view input;
    std::string_view result;
  };
  // Scalars are reported at their own last character: 12.5 fills columns 10 to 13, and 100001 ends
  // at column 24. The rate of 100001 is just one past the limit. A null rate passes as empty,
  // whereas a null among the parts does not. Duplicate keys inside extra are accepted, unlike a
  // doubled "kind" in a discount.
  constexpr Case kCases[] = {
      {.input = R"({"price":12.5})", .result = "invalid type: floating point `12.5`, expected i64 at line 1 column 13"},
      {.input = R"({"price":"1"})", .result = R"(invalid type: string "1", expected i64 at line 1 column 12)"},
      {.input = R"({"price":1,"rate":100001})",
       .result = "invalid value: integer `100001`, expected a rate from 0 to 100000 at line 1 column 24"},
      {.input = R"({"price":1,"rate":null,"parts":[1,null]})", .result = "invalid type: null, expected i64 at line 1 column 38"},
      {.input = R"({"price":1,"extra":{"a":1,"a":2}})", .result = "ok"},
  };
  for (const Case& c : kCases) {
    auto r = json::from_json_text<testrec::Priced>(c.input);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.result) << c.input;
  }
  // Covers the lower bound, where the message has to show the number with its sign.
  EXPECT_EQ(read_value<testrec::Priced>(R"({"price":1,"rate":-1})"),
            "invalid value: integer `-1`, expected a rate from 0 to 100000");
}

// A codec that reads JSON text of its own while the outer text is being read.
TEST(JsonCodec, ReadsInsideARead) {
  // Two elements are needed: after the first inner read ends, the outer one must carry on where it
  // was. The second also nests a list of objects inside its string.
  const std::vector<testrec::EmbeddedTotals> list{
      {.totals = {.net = 1, .discount = 0, .tax = 0, .gross = 1, .breakdown = {}}},
      {.totals = {.net = 2, .discount = 0, .tax = 1, .gross = 3, .breakdown = {{.rate = 5000, .net = 2, .tax = 1}}}}};
  const std::string text = json::to_json(list);
  auto back = json::from_json_text<std::vector<testrec::EmbeddedTotals>>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, list);
  // Both positions can be counted. The inner text {"net":1} has nine characters and fails at its
  // closing brace; in the outer text the escaped quotes take two columns each, so the string ends
  // at column 14. Reading stops there, and the 5 after it is not reported.
  auto bad = json::from_json_text<std::vector<testrec::EmbeddedTotals>>(R"(["{\"net\":1}", 5])");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "invalid embedded totals (missing field `discount` at line 1 column 9) at line 1 column 14");
}

}  // namespace
}  // namespace quorvane
