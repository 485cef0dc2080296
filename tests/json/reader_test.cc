// The text and bytes readers: what they accept, and the exact text and
// place of every refusal.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/each.h"
#include "json/json.h"
#include "json/records.h"

namespace quorvane {
namespace {

using testrec::Probe;

// Turns a read into one string, "ok" or the whole error message, so that one table can hold
// accepted and refused inputs alike. The value itself is dropped: a row marked "ok" says nothing
// about what was read, which tests such as ReadsIntoTheRecord check.
template <class T>
std::string read_text(std::string_view text) {
  auto r = json::from_json_text<T>(text);
  return r ? std::string("ok") : r.error().message;
}

template <class T>
std::string read_bytes(std::string_view text) {
  auto r = json::from_json_bytes<T>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return r ? std::string("ok") : r.error().message;
}

struct Case {
  // A view made from a plain literal ends at the first zero byte, so a row that holds one must
  // give its length itself: the row with a zero between a and b passes 21, the count of all its
  // bytes up to and including the closing brace. When such a row is edited, the number has to
  // follow.
  std::string_view input;
  std::string_view result;  // "ok" or the full error text
};

// Syntax: the message at the offending character, or at the end of the
// last line when the input ends too early.
constexpr Case kSyntax[] = {
    {.input = "", .result = "EOF while parsing a value at line 1 column 0"},
    {.input = "  \n ", .result = "EOF while parsing a value at line 2 column 1"},
    {.input = "{", .result = "EOF while parsing an object at line 1 column 1"},
    {.input = R"({"id")", .result = "EOF while parsing an object at line 1 column 5"},
    {.input = R"({"id":)", .result = "EOF while parsing a value at line 1 column 6"},
    {.input = R"({"id":1)", .result = "EOF while parsing an object at line 1 column 7"},
    {.input = R"({"id":1,)", .result = "EOF while parsing a value at line 1 column 8"},
    {.input = R"({"id)", .result = "EOF while parsing a string at line 1 column 4"},
    {.input = R"({"id":1,"text":"ab\)", .result = "EOF while parsing a string at line 1 column 19"},
    {.input = R"({"id":1,"text":"\u00)", .result = "EOF while parsing a string at line 1 column 20"},
    {.input = R"({"id":1,"inners":[)", .result = "EOF while parsing a list at line 1 column 18"},
    {.input = R"({"id":1,"inners":[{"n":1})", .result = "EOF while parsing a list at line 1 column 25"},
    {.input = R"({"id":1,"inners":[{"n":1},)", .result = "EOF while parsing a value at line 1 column 26"},
    {.input = R"({"id":tr)", .result = "EOF while parsing a value at line 1 column 8"},
    {.input = R"({"id":-)", .result = "EOF while parsing a value at line 1 column 7"},
    {.input = R"({"id" 1})", .result = "expected `:` at line 1 column 7"},
    {.input = R"({"id":1 "u":2})", .result = "expected `,` or `}` at line 1 column 9"},
    {.input = R"({"id":1,"x":[1 2]})", .result = "expected `,` or `]` at line 1 column 16"},
    {.input = R"({"id":1,})", .result = "trailing comma at line 1 column 9"},
    {.input = R"({"id":1,"x":[1,]})", .result = "trailing comma at line 1 column 16"},
    {.input = R"({"id":1,"x":[1,}})", .result = "expected value at line 1 column 16"},
    {.input = R"({"id":1,"x":[,1]})", .result = "expected value at line 1 column 14"},
    {.input = R"({"id":})", .result = "expected value at line 1 column 7"},
    {.input = R"({id:1})", .result = "key must be a string at line 1 column 2"},
    {.input = R"({"id":1,5:1})", .result = "key must be a string at line 1 column 9"},
    {.input = R"({"id":tru})", .result = "expected ident at line 1 column 10"},
    {.input = R"({"id":nulL})", .result = "expected ident at line 1 column 10"},
    {.input = R"({"id":1,"flag":fals})", .result = "expected ident at line 1 column 20"},
    {.input = R"({"id":-x})", .result = "invalid number at line 1 column 8"},
    {.input = R"({"id":1.})", .result = "invalid number at line 1 column 9"},
    {.input = R"({"id":1e+})", .result = "invalid number at line 1 column 10"},
    {.input = R"({"id":01})", .result = "invalid number at line 1 column 8"},
    {.input = R"({"id":1,"x":[-01]})", .result = "invalid number at line 1 column 16"},
    {.input = R"({"id":1,"x":NaN})", .result = "expected value at line 1 column 13"},
    {.input = R"({"id":1,"x":1e400})", .result = "number out of range at line 1 column 13"},
    {.input = R"({"id":1,"x":1e-400})", .result = "ok"},
    {.input = R"({"id":1,"text":"a\qb"})", .result = "invalid escape at line 1 column 19"},
    {.input = "{\"id\":1,\"text\":\"a\tb\"}",
     .result = "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
    {.input = std::string_view("{\"id\":1,\"text\":\"a\0b\"}", 21),
     .result = "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
    {.input = R"({"id":1,"text":"\u12G4"})", .result = "invalid escape at line 1 column 21"},
    {.input = R"({"id":1,"text":"\uDC00"})", .result = "lone leading surrogate in hex escape at line 1 column 22"},
    {.input = R"({"id":1,"text":"\uD800x"})", .result = "unexpected end of hex escape at line 1 column 23"},
    {.input = R"({"id":1,"text":"\uD800\u0041"})",
     .result = "lone leading surrogate in hex escape at line 1 column 28"},
    {.input = R"({"id":1,"text":"\uD800\uD9x0"})", .result = "invalid escape at line 1 column 27"},
    {.input = R"({"id":1,"text":"\uD83D\uDE00 \u00e9 \u0000"})", .result = "ok"},
    {.input = R"({"id":1}x)", .result = "trailing characters at line 1 column 9"},
    {.input = "{\"id\":1} \r\n\t {}", .result = "trailing characters at line 2 column 3"},
    {.input = " \t\r\n{\"id\":1}\n\t \r\n", .result = "ok"},
    {.input = "\xEF\xBB\xBF{\"id\":1}", .result = "expected value at line 1 column 1"},
    {.input = "{\"id\":1}\f", .result = "trailing characters at line 1 column 9"},
    {.input = "{\r\n\"id\":x}", .result = "expected value at line 2 column 6"},
};

// Both readers run over the same rows, so a message or column that differs between them fails
// here. A misplaced character is named by its own column: in {"id":1 "u":2} the quote that stands
// where a comma belongs is byte 9. When the text ends early the column is the count of bytes in
// its last line, as 7 for {"id":1. A trailing comma is reported at the bracket after it, since
// only that shows the comma was one too many.
TEST(JsonReader, SyntaxErrors) {
  for (const Case& c : kSyntax) {
    EXPECT_EQ(read_text<Probe>(c.input), c.result) << c.input;
    EXPECT_EQ(read_bytes<Probe>(c.input), c.result) << c.input;
  }
}

// Values of the wrong kind or range: at the last character read (for a
// bracket found where something else belongs, just before it).
constexpr Case kTyped[] = {
    {.input = R"({"id":"5"})", .result = R"(invalid type: string "5", expected i64 at line 1 column 9)"},
    {.input = R"({"id":5.0})", .result = "invalid type: floating point `5.0`, expected i64 at line 1 column 9"},
    {.input = R"({"id":5e0})", .result = "invalid type: floating point `5.0`, expected i64 at line 1 column 9"},
    {.input = R"({"id":9223372036854775807})", .result = "ok"},
    {.input = R"({"id":-9223372036854775808})", .result = "ok"},
    {.input = R"({"id":9223372036854775808})",
     .result = "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 25"},
    {.input = R"({"id":18446744073709551616})",
     .result = "invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 26"},
    {.input = R"({"id":-9223372036854775809})",
     .result = "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 26"},
    {.input = R"({"id":null})", .result = "invalid type: null, expected i64 at line 1 column 10"},
    {.input = R"({"id":1,"count":2147483648})",
     .result = "invalid value: integer `2147483648`, expected i32 at line 1 column 26"},
    {.input = R"({"id":1,"count":-2147483648})", .result = "ok"},
    {.input = R"({"id":1,"count":-2147483649})",
     .result = "invalid value: integer `-2147483649`, expected i32 at line 1 column 27"},
    {.input = R"({"id":1,"count":30.0})", .result = "invalid type: floating point `30.0`, expected i32 at line 1 column 20"},
    {.input = R"({"id":1,"count":3e1})", .result = "invalid type: floating point `30.0`, expected i32 at line 1 column 19"},
    {.input = R"({"id":1,"count":"30"})", .result = R"(invalid type: string "30", expected i32 at line 1 column 20)"},
    {.input = R"({"id":1,"u":-1})", .result = "invalid value: integer `-1`, expected u32 at line 1 column 14"},
    {.input = R"({"id":1,"u":4294967296})", .result = "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
    {.input = R"({"id":1,"f":36})", .result = "ok"},
    {.input = R"({"id":1,"f":-2.5e-3})", .result = "ok"},
    {.input = R"({"id":1,"f":null})", .result = "invalid type: null, expected f64 at line 1 column 16"},
    {.input = R"({"id":1,"f":"1"})", .result = R"(invalid type: string "1", expected f64 at line 1 column 15)"},
    {.input = R"({"id":1,"flag":null})", .result = "invalid type: null, expected a boolean at line 1 column 19"},
    {.input = R"({"id":1,"flag":1})", .result = "invalid type: integer `1`, expected a boolean at line 1 column 16"},
    {.input = R"({"id":1,"text":5})", .result = "invalid type: integer `5`, expected a string at line 1 column 16"},
    {.input = R"({"id":1,"text":true})", .result = "invalid type: boolean `true`, expected a string at line 1 column 19"},
    {.input = R"({"id":1,"text":[]})", .result = "invalid type: sequence, expected a string at line 1 column 15"},
    {.input = R"({"id":1,"note":{}})", .result = "invalid type: map, expected a string at line 1 column 15"},
    {.input = R"({"id":1,"note":null,"text":""})", .result = "ok"},
    {.input = R"({"id":1,"inners":{}})", .result = "invalid type: map, expected a sequence at line 1 column 17"},
    {.input = R"({"id":1,"inners":null})", .result = "invalid type: null, expected a sequence at line 1 column 21"},
    {.input = R"({"id":1,"inners":[{"n":1},[2,"s"],[2,null],[3]]})", .result = "ok"},
    {.input = R"({"id":1,"inners":[{"n":1},[]]})",
     .result = "invalid length 0, expected struct Inner with 2 elements at line 1 column 28"},
    {.input = R"({"id":1,"inners":[{"s":"x"}]})", .result = "missing field `n` at line 1 column 27"},
    {.input = R"({"id":1,"inners":[[1,"a",3]]})", .result = "trailing characters at line 1 column 26"},
    {.input = R"({"id":1,"inners":[[1,"a" , 3]]})", .result = "trailing characters at line 1 column 28"},
    {.input = R"({"id":1,"inners":[[1,"a" 3]]})", .result = "trailing characters at line 1 column 26"},
    {.input = R"({"id":1,"inners":[[1,"a",]]})", .result = "trailing comma at line 1 column 26"},
    {.input = R"({"id":1,"inners":[[1,"a",{"deep":[}]]})", .result = "trailing characters at line 1 column 26"},
    {.input = R"({"id":1,"inners":[[1,"a")", .result = "EOF while parsing a list at line 1 column 24"},
    {.input = R"({"id":1,"inner":null})", .result = "ok"},
    {.input = R"({"id":1,"inner":5})", .result = "invalid type: integer `5`, expected struct Inner at line 1 column 17"},
    {.input = R"({"id":1,"inner":"x"})", .result = R"(invalid type: string "x", expected struct Inner at line 1 column 19)"},
    {.input = R"({"id":1,"tags":{"a":"x","a":"y"}})", .result = "ok"},
    {.input = R"({"id":1,"tags":{"a":1}})", .result = "invalid type: integer `1`, expected a string at line 1 column 21"},
    {.input = R"({"id":1,"tags":[]})", .result = "invalid type: sequence, expected a map at line 1 column 15"},
    {.input = R"({"id":1,"total":null})", .result = "ok"},
    {.input = R"("x")", .result = R"(invalid type: string "x", expected struct Probe at line 1 column 3)"},
    {.input = "null", .result = "invalid type: null, expected struct Probe at line 1 column 4"},
    {.input = "[1]", .result = "ok"},
    {.input = "[]", .result = "invalid length 0, expected struct Probe with 13 elements at line 1 column 2"},
};

// Positions count lines from 1 and bytes within the line from 0; an empty
// text may come without any buffer at all (an empty member of a pack).
TEST(JsonReader, PositionsOfAnyTextIncludingOneWithoutABuffer) {
  struct Case {
    std::string_view input;
    std::size_t consumed;
    std::string_view suffix;
  };
  const Case kCases[] = {
      {.input = std::string_view(), .consumed = 0, .suffix = " at line 1 column 0"},
      {.input = std::string_view(), .consumed = 3, .suffix = " at line 1 column 0"},
      {.input = "", .consumed = 0, .suffix = " at line 1 column 0"},
      {.input = "ab\ncd", .consumed = 4, .suffix = " at line 2 column 1"},
      {.input = "ab\n", .consumed = 3, .suffix = " at line 2 column 0"},
      {.input = "ab", .consumed = 9, .suffix = " at line 1 column 2"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(json::detail::position_suffix(c.input, c.consumed), c.suffix) << c.input << " " << c.consumed;
  }
  EXPECT_FALSE(json::from_json_text<testrec::Line>(std::string_view()));
}

// The kind of a number is settled before its range. 9223372036854775808 is one too many for i64
// but still fits an unsigned 64-bit integer, so it is an integer of invalid value;
// 18446744073709551616 fits neither and becomes floating point, so the complaint is about the
// type. A point or exponent makes a number floating point even when its value is whole, so 5e0 is
// refused for id. [1] passes as a Probe because the members after id may be absent, while []
// already lacks id.
TEST(JsonReader, TypedErrors) {
  for (const Case& c : kTyped) {
    EXPECT_EQ(read_text<Probe>(c.input), c.result) << c.input;
  }
}

// Enumerations: a name, or an object whose one member is a name with null.
constexpr Case kEnums[] = {
    {.input = R"({"id":1,"style":"mdy"})", .result = "ok"},
    {.input = R"({"id":1,"style":{"dmy":null}})", .result = "ok"},
    {.input = R"({"id":1,"style": { "dmy" : null } })", .result = "ok"},
    {.input = R"({"id":1,"style":"iso"})",
     .result = "unknown variant `iso`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy` at line 1 column 21"},
    {.input = R"({"id":1,"style":"Dmy"})",
     .result = "unknown variant `Dmy`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy` at line 1 column 21"},
    {.input = R"({"id":1,"style":{"iso":null}})",
     .result = "unknown variant `iso`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy` at line 1 column 22"},
    {.input = R"({"id":1,"style":{"dmy":1}})", .result = "invalid type: integer `1`, expected unit at line 1 column 24"},
    {.input = R"({"id":1,"style":{"dmy":{}}})", .result = "invalid type: map, expected unit at line 1 column 23"},
    {.input = R"({"id":1,"style":{"dmy":"x"}})", .result = R"(invalid type: string "x", expected unit at line 1 column 26)"},
    {.input = R"({"id":1,"style":{}})", .result = "expected value at line 1 column 18"},
    {.input = R"({"id":1,"style":{"dmy":null,"ymd":null}})", .result = "expected value at line 1 column 28"},
    {.input = R"({"id":1,"style":{"dmy":null ,}})", .result = "expected value at line 1 column 29"},
    {.input = R"({"id":1,"style":{"dmy":null x}})", .result = "expected value at line 1 column 29"},
    {.input = R"({"id":1,"style":{"dmy":null)", .result = "EOF while parsing an object at line 1 column 27"},
    {.input = R"({"id":1,"style":{"dmy":)", .result = "EOF while parsing a value at line 1 column 23"},
    {.input = R"({"id":1,"style":{)", .result = "EOF while parsing an object at line 1 column 17"},
    {.input = R"({"id":1,"style":{dmy:null}})", .result = "key must be a string at line 1 column 18"},
    {.input = R"({"id":1,"style":{"dmy" null}})", .result = "expected `:` at line 1 column 24"},
    {.input = R"({"id":1,"style":4})", .result = "expected value at line 1 column 17"},
    {.input = R"({"id":1,"style": 4.5})", .result = "expected value at line 1 column 18"},
    {.input = R"({"id":1,"style":true})", .result = "expected value at line 1 column 17"},
    {.input = R"({"id":1,"style":null})", .result = "expected value at line 1 column 17"},
    {.input = R"({"id":1,"style":["dmy"]})", .result = "expected value at line 1 column 17"},
    {.input = R"({"id":1,"paper":null})", .result = "ok"},
    {.input = R"({"id":1,"paper":"a4"})", .result = "unknown variant `a4`, expected `A4` or `Letter` at line 1 column 20"},
    {.input = R"({"id":1,"paper":{"Letter":null}})", .result = "ok"},
    {.input = R"({"id":1,"paper":4})", .result = "expected value at line 1 column 17"},
};

// Anything but a string or an object is refused as "expected value" at its first character, with
// no word about its type. The object form allows exactly one member: for {"dmy":null,"ymd":null}
// the comma, byte 28 of the whole row, is already the error, since apart from blanks only the
// closing brace may follow the first null.
TEST(JsonReader, Enumerations) {
  for (const Case& c : kEnums) {
    EXPECT_EQ(read_text<Probe>(c.input), c.result) << c.input;
  }
  EXPECT_EQ(read_text<testrec::Paper>(" \t\n\"Letter\"\r\n"), "ok");
  // The list form that records accept is not open to enumerations, even as a whole document.
  EXPECT_EQ(read_text<testrec::Paper>("[\"A4\"]"), "expected value at line 1 column 1");
}

// Members: unknown ones read and dropped, repeated ones refused as soon as
// the key is read, missing ones named in declaration order.
constexpr Case kMembers[] = {
    {.input = R"({"zzz":{"a":[1,{"b":null}],"c":"\n"},"id":1,"yyy":null,"xxx":[]})", .result = "ok"},
    {.input = R"({"id":1,"zzz":{"a":[1,}})", .result = "expected value at line 1 column 23"},
    {.input = R"({"id":1,"zzz":"\x"})", .result = "invalid escape at line 1 column 17"},
    {.input = R"({"id":1,"zzz":1,"zzz":2})", .result = "ok"},
    {.input = R"({"id":"a","id":"b"})", .result = R"(invalid type: string "a", expected i64 at line 1 column 9)"},
    {.input = R"({"note":null,"id":1,"note":"x"})", .result = "duplicate field `note` at line 1 column 26"},
    {.input = R"({"id":1,"id":{"not":"read"}})", .result = "duplicate field `id` at line 1 column 12"},
    {.input = "{\n  \"id\": 1,\n  \"id\": 2\n}", .result = "duplicate field `id` at line 3 column 6"},
    {.input = R"({"count":1})", .result = "missing field `id` at line 1 column 11"},
    {.input = R"({"ID":1})", .result = "missing field `id` at line 1 column 8"},
};

// The first error met from left to right wins: with "id":"a" followed by a second "id", the wrong
// type at byte 9 is reported and the repeat is not reached. A repeated key is refused at its
// closing quote, so the object standing behind a second "id" is not looked at. Unknown members may
// repeat, but their values must still follow the grammar: a bad escape inside one fails as it
// would in a known member.
TEST(JsonReader, Members) {
  for (const Case& c : kMembers) {
    EXPECT_EQ(read_text<Probe>(c.input), c.result) << c.input;
  }
  EXPECT_EQ(read_text<testrec::Payment>(R"({"id":"p","document_id":"d","method":""})"),
            "missing field `date` at line 1 column 40");
}

TEST(JsonReader, PositionalForm) {
  // A record may also come as a list of its members' values in declaration order. The fourth one
  // here, at position 3 counted from 0, is the optional one and takes null.
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3,null,5]"), "ok");
  // The optional field at position 3 is passed over; the required one at 4 fails.
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3]"), "invalid length 4, expected struct Gap with 5 elements at line 1 column 7");
  // The length in the message is the position, counted from 0, of the first required member left
  // without a value, and so not always the number of values given: here both are 2, above it was 4
  // against 3.
  EXPECT_EQ(read_text<testrec::Gap>("[1,2]"), "invalid length 2, expected struct Gap with 5 elements at line 1 column 5");
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3,4,5,6]"), "trailing characters at line 1 column 12");
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3,4,5,]"), "trailing comma at line 1 column 12");
  // Once a comma follows the last member, a further value or the end of the text gives "trailing
  // characters", and a closing bracket gives "trailing comma". Without the comma the list is
  // merely unfinished, which is the EOF message of the next check.
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3,4,5,"), "trailing characters at line 1 column 11");
  EXPECT_EQ(read_text<testrec::Gap>("[1,2,3,4,5"), "EOF while parsing a list at line 1 column 10");

  // Lists of values nest: the row of the breakdown is itself in positional form. Writing goes back
  // to named members, so the short form does not survive a round trip.
  auto totals = json::from_json_text<testrec::Totals>(R"([10000,0,500,10500,[[5000,10000,500]]])");
  ASSERT_TRUE(totals) << totals.error().message;
  EXPECT_EQ(json::to_json(*totals),
            R"({"net":10000,"discount":0,"tax":500,"gross":10500,"breakdown":[{"rate":5000,"net":10000,"tax":500}]})");
  // An absent list is not taken for an empty one: breakdown, at position 4, stays required.
  EXPECT_EQ(read_text<testrec::Totals>("[1,2,3,4]"),
            "invalid length 4, expected struct Totals with 5 elements at line 1 column 9");
}

// Feeds all the members of Probe at once, mixing the forms a value may take: style as an object
// with null, the first of inners by name with an unknown member "other", the second as [2], which
// leaves its optional s empty. The two raw literals are joined into one text by the compiler.
TEST(JsonReader, ReadsIntoTheRecord) {
  auto p = json::from_json_text<Probe>(
      R"({"id":7,"count":-3,"u":4,"f":36,"flag":true,"text":"a\"b","note":"","style":{"mdy":null},)"
      R"("paper":"Letter","inners":[{"n":1,"s":"x","other":1},[2]],"tags":{"b":"2","a":"1"},"inner":[9,null],"total":12})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->id, 7);
  EXPECT_EQ(p->count, -3);
  EXPECT_EQ(p->u, 4u);
  EXPECT_EQ(p->f, 36.0);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->text, "a\"b");
  // An empty string is still a value, so the optional must be filled; an absent or null note would
  // leave it without one.
  EXPECT_EQ(p->note, std::optional<std::string>(""));
  EXPECT_EQ(p->style, testrec::DateStyle::Mdy);
  EXPECT_EQ(p->paper, testrec::Paper::Letter);
  EXPECT_EQ(p->inners, (std::vector<testrec::Inner>{{.n = 1, .s = "x"}, {.n = 2, .s = std::nullopt}}));
  EXPECT_EQ(p->tags, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(p->inner, (testrec::Inner{.n = 9, .s = std::nullopt}));
  EXPECT_EQ(p->total, 12);

  // Defaults: an explicit one, and the member's own initial value.
  auto d = json::from_json_text<Probe>(R"({"id":1})");
  ASSERT_TRUE(d);
  // A Probe made in code starts with ymd, as the output in the locale test shows; Dmy can
  // therefore only come from the explicit default in its record description, applied because the
  // key is absent.
  EXPECT_EQ(d->style, testrec::DateStyle::Dmy);
  EXPECT_EQ(d->count, 0);
  EXPECT_FALSE(d->note);
  EXPECT_FALSE(d->total);
}

TEST(JsonReader, NestingLimit) {
  auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
  // 127 levels are the most the reader takes, and the 128th opening bracket is the one refused,
  // hence column 128.
  EXPECT_TRUE(json::parse_value(nested(127)));
  auto deep = json::parse_value(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 128");
  // The record's own object counts as the first level.
  EXPECT_EQ(read_text<Probe>(R"({"id":1,"x":)" + nested(126) + "}"), "ok");
  // The text before the brackets takes 12 bytes and its brace uses the first level, so the 127th
  // bracket would open level 128; it is byte 12 + 127 = 139. x is not a member of Probe, so the
  // limit holds for values that are dropped as well.
  EXPECT_EQ(read_text<Probe>(R"({"id":1,"x":)" + nested(127) + "}"), "recursion limit exceeded at line 1 column 139");
  // With no closing brackets at all the column is still the same: reading stops at the limit and
  // does not reach the other brackets, so the depth of recursion does not grow with the input.
  EXPECT_EQ(read_text<Probe>(R"({"id":1,"x":)" + std::string(100000, '[')), "recursion limit exceeded at line 1 column 139");
}

// Sequences of two, three and four bytes are accepted. Refused are a lead byte without its
// continuation, a byte that starts nothing, a longer spelling of a character than it needs (C0
// AF), a surrogate written as bytes (ED A0 80) and a code point above U+10FFFF (F4 90 80 80). The
// column is that of the first byte of the bad sequence, 17 when it stands right behind the opening
// quote of the string. Keys are held to the same rule, and so is the text reader.
TEST(JsonReader, BytesMustBeUtf8) {
  constexpr Case kBytes[] = {
      {.input = "{\"id\":1,\"text\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", .result = "ok"},
      {.input = "{\"id\":1,\"text\":\"\xC3\x28\"}", .result = "invalid unicode code point at line 1 column 17"},
      {.input = "{\"id\":1,\"text\":\"ab\xFF\"}", .result = "invalid unicode code point at line 1 column 19"},
      {.input = "{\"id\":1,\"text\":\"\xC0\xAF\"}", .result = "invalid unicode code point at line 1 column 17"},
      {.input = "{\"id\":1,\"text\":\"\xED\xA0\x80\"}", .result = "invalid unicode code point at line 1 column 17"},
      {.input = "{\"id\":1,\"text\":\"\xF4\x90\x80\x80\"}", .result = "invalid unicode code point at line 1 column 17"},
      {.input = "{\"id\":1,\"\xE9\":1}", .result = "invalid unicode code point at line 1 column 10"},
  };
  for (const Case& c : kBytes) {
    EXPECT_EQ(read_bytes<Probe>(c.input), c.result) << c.input;
    EXPECT_EQ(read_text<Probe>(c.input), c.result) << c.input;
  }
}

// Plain runs of strings are scanned many bytes at a time and moved down over
// the escapes decoded before them; every length and escape place must give
// back the same text, also when the string ends the input.
TEST(JsonReader, StringsOfEveryLengthAndEscapePlace) {
  // Covers lengths 0 to 39 and, for each, every place from before the first letter to after the
  // last, so that the escapes fall at every offset of such a string, its two ends included.
  for (std::size_t n = 0; n < 40; ++n) {
    for (std::size_t k = 0; k <= n; ++k) {
      std::string plain;
      // Neighbouring letters differ, so text moved by the wrong number of bytes cannot look right
      // by chance.
      for (std::size_t i = 0; i < n; ++i) plain.push_back(static_cast<char>('a' + i % 26));
      std::string escaped = plain;
      // Three escapes in a row, ten characters that decode to four bytes: a line break, the two
      // bytes of an accented e, and a quote. Whatever follows them has to move down by six. With n
      // = 3 and k = 1 the escapes stand between a and bc, and the string read is seven bytes long.
      escaped.insert(k, "\\n\\u00e9\\\"");
      const std::string expected = plain.substr(0, k) + "\n\xC3\xA9\"" + plain.substr(k);
      const std::string text = "\"" + escaped + "\"";
      auto r = json::from_json_text<std::string>(text);
      ASSERT_TRUE(r) << text << ": " << r.error().message;
      EXPECT_EQ(*r, expected) << text;
      // In a list the escaped string starts later and later as the plain one grows, and text
      // follows its closing quote; the plain one before it must come through untouched by the
      // moves.
      auto list = json::from_json_text<std::vector<std::string>>("[\"" + plain + "\"," + text + "]");
      ASSERT_TRUE(list) << text;
      EXPECT_EQ(*list, (std::vector<std::string>{plain, expected})) << text;
    }
  }
  EXPECT_EQ(read_text<std::string>("\"abcdefghijklmnopqrstuvwxyz\x01\""),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 28");
  EXPECT_EQ(read_text<std::string>("\"abcdefghijklmnopqrstuvwxyz"), "EOF while parsing a string at line 1 column 27");
}

// Integers of up to eighteen digits take a quicker road than longer ones;
// every length reads as the exact value, and a list of them as the same
// values, whatever follows each.
TEST(JsonReader, IntegersOfEveryLength) {
  // A leading 1 with zeros gives the smallest number of a length, a leading 9 with nines the
  // greatest: for 3 digits 100 and 999. Length 19 has both outcomes: 1000000000000000000 fits
  // std::int64_t, 9999999999999999999 does not.
  for (int len = 1; len <= 19; ++len) {
    for (const char first : {'1', '9'}) {
      const std::string digits = std::string(1, first) + std::string(static_cast<std::size_t>(len - 1), first == '1' ? '0' : '9');
      for (const std::string& t : {digits, "-" + digits}) {
        std::int64_t expected = 0;
        // std::from_chars is the independent judge: it leaves expected alone and sets an error
        // when the number does not fit, and then the reader must fail too. The values are compared
        // only after both have succeeded.
        const auto parsed = std::from_chars(t.data(), t.data() + t.size(), expected);
        auto r = json::from_json_text<std::int64_t>(t);
        ASSERT_EQ(r.has_value(), parsed.ec == std::errc()) << t;
        if (r) {
          EXPECT_EQ(*r, expected) << t;
        }
        // The same number three times, followed by a comma, by a blank and by the closing bracket,
        // since the end of the digits has to be found in each case.
        auto list = json::from_json_text<std::vector<std::int64_t>>("[" + t + "," + t + " ,\n" + t + "]");
        ASSERT_EQ(list.has_value(), parsed.ec == std::errc()) << t;
        if (list) {
          EXPECT_EQ(*list, std::vector<std::int64_t>(3, expected)) << t;
        }
      }
    }
  }
  EXPECT_EQ(*json::from_json_text<std::uint64_t>("18446744073709551615"), 18446744073709551615ull);
  // Minus zero is no negative number, so an unsigned type takes it, unlike the -1 refused for u in
  // the typed errors.
  EXPECT_EQ(*json::from_json_text<std::uint32_t>("-0"), 0u);
  // 0.0 equals -0.0 in this comparison, so the sign of the second element is not checked here.
  EXPECT_EQ(*json::from_json_text<std::vector<double>>("[0,-0,0.5,-0.25,7]"), (std::vector<double>{0, 0, 0.5, -0.25, 7}));
}

// Short decimals take a quicker road than long ones; both must give the
// double nearest to the text, bit for bit.
TEST(JsonReader, DecimalsReadAsTheNearestDouble) {
  std::vector<std::string> texts = {"0.1", "-0.0", "0.30000000000000004", "123456789012345.6",
                                    "12345678901234.56", "9007199254740993.5", "1.5e3", "-2.675",
                                    "0.000001", "999999999999999.9", "1.0"};
  // A fixed start makes the same 2000 texts on every run, so a failure can be repeated. It must
  // not be zero: shifts and exclusive ors of zero stay zero.
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const std::string digits = std::to_string(x % 10'000'000'000'000'000ull);
    // The point goes behind at least one digit and at most behind all of them, as JSON needs a
    // digit before it. std::to_string writes no leading zeros, so the part before the point is a
    // valid integer.
    const std::size_t point = 1 + (x >> 40) % (digits.size());
    std::string text = i % 2 ? "-" : "";
    text.append(digits, 0, point);
    text.push_back('.');
    text.append(digits, point);
    // Puts a digit after the point even when the point stands behind all the others, where the
    // text would otherwise end in a bare point and be refused: 1234 with point 4 gives 1234.1,
    // with point 1 it gives 1.2341. The result has up to 17 digits.
    text.push_back('1');
    texts.push_back(std::move(text));
  }
  for (const std::string& t : texts) {
    double expected = 0;
    std::from_chars(t.data(), t.data() + t.size(), expected);
    auto r = json::from_json_text<double>(t);
    ASSERT_TRUE(r) << t;
    // Comparing bits tells -0.0 from 0.0, which the == operator would let pass as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*r), std::bit_cast<std::uint64_t>(expected)) << t;
  }
}

// A number too small for a double whose exponent is followed by more
// number-like characters ("1e0.5", "1e00000000000000000000000.1"): the number
// ends where its grammar ends, so what follows is refused as what it is, and
// the exponent is never read past its digits (it once ran into the stray
// point and overflowed).
TEST(JsonReader, ANumberEndsWhereItsGrammarEnds) {
  // The value is 10 to the power -401, far below the smallest double, so it reads as 0.0. Too
  // small is not an error, while too large is: 1e400 is refused as out of range.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  struct NumberCase {
    std::string tail;
    std::string_view result;
  };
  const NumberCase cases[] = {
      {.tail = "E0", .result = "ok"},
      {.tail = "E0.5", .result = "trailing characters"},
      {.tail = "E" + std::string(40, '0') + "." + std::string(40, '0') + "1", .result = "trailing characters"},
      {.tail = "e-" + std::string(30, '9') + "-" + std::string(30, '9'), .result = "trailing characters"},
  };
  for (const NumberCase& c : cases) {
    const std::string text = tiny + c.tail;
    auto r = json::from_json_text<double>(text);
    if (c.result == "ok") {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, 0.0);
    } else {
      ASSERT_FALSE(r) << c.tail;
      // Only the start is compared, as the column depends on the lengths the strings were built
      // with.
      EXPECT_TRUE(r.error().message.starts_with(c.result)) << r.error().message;
    }
  }
  // The 674 bytes a fuzz run found: a refusal, never undefined behaviour.
  const std::string found = "{\"iroesvn\":  " + tiny + "2377900603251621890E" + std::string(30, '0') + "." +
                            std::string(130, '0') + "2.000          \xbf 000000;0000";
  EXPECT_FALSE(json::from_json_text<double>(found));
  EXPECT_FALSE(json::from_json_text<Probe>(found));
}

// Keys are compared a word at a time; one that differs from a declared key
// only in its last byte, or only in length, is another key.
TEST(JsonReader, KeysThatNearlyMatchAreOtherKeys) {
  // document_ix has the length of document_id and differs in the last byte; taking the two for one
  // would report a duplicate here.
  EXPECT_EQ(read_text<testrec::Payment>(
                R"({"id":"p","document_ix":"d","document_id":"d","date":"2025-01-01","amount":1,"method":""})"),
            "ok");
  // With only the near match present, the true key must be reported missing rather than filled
  // from it.
  EXPECT_EQ(read_text<testrec::Payment>(R"({"id":"p","document_ix":"d","date":"","amount":1,"method":""})"),
            "missing field `document_id` at line 1 column 61");
  // Here the near matches are a shorter and a longer key that share their start with id.
  EXPECT_EQ(read_text<testrec::Payment>(R"({"i":"p","idx":"q","document_id":"d","date":"","amount":1,"method":""})"),
            "missing field `id` at line 1 column 70");
  EXPECT_EQ(read_text<testrec::Payment>(
                R"({"id":"p","document_id_":"d","documen":"d","date":"","amount":1,"method":""})"),
            "missing field `document_id` at line 1 column 76");
}

TEST(JsonReader, NothingIsReturnedOnFailure) {
  // A list whose third element fails gives the error alone.
  auto r = json::from_json_text<std::vector<testrec::TaxBreakdownRow>>(R"([[1,2,3],[4,5,6],[7,8]])");
  ASSERT_FALSE(r);
  // The third row lacks position 2, and byte 22 is its closing bracket.
  EXPECT_EQ(r.error().message, "invalid length 2, expected struct TaxBreakdownRow with 3 elements at line 1 column 22");
}

// A list read one element at a time tells where each element's text
// stands: exactly its characters, whatever blank space, commas or brackets
// surround it or stand inside its strings, so that the text read alone
// gives the element again.
TEST(JsonReader, EachElementsTextReadsAloneAsTheElement) {
  struct Case {
    std::string_view list;
    std::vector<std::string_view> elements;
  };
  const Case cases[] = {
      {.list = "[]", .elements = {}},
      {.list = R"([{"n":1}])", .elements = {R"({"n":1})"}},
      {.list = "[\n  {\"n\": 1},\n  {\n    \"n\": 2,\n    \"s\": \"a,]} \\\"x\"\n  }\r\n\t, [3,\"y\"] ]",
       .elements = {R"({"n": 1})", "{\n    \"n\": 2,\n    \"s\": \"a,]} \\\"x\"\n  }", R"([3,"y"])"}},
      {.list = R"([ [4,null] ,{"s":"\u00e9","n":5}])", .elements = {"[4,null]", R"({"s":"\u00e9","n":5})"}},
  };
  for (const Case& c : cases) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.list.data()), c.list.size());
    std::vector<std::string_view> texts;
    bool stopped = false;
    auto read = json::for_each_json_list_element<testrec::Inner>(
        bytes,
        [&](testrec::Inner&& inner, json::ElementText at) {
          // The offset counts from the start of the list's text. The view borrows from a literal,
          // so it may be kept after the callback returns.
          const std::string_view text = c.list.substr(at.offset, at.size);
          texts.push_back(text);
          // Reading the cut-out text again checks that offset and size belong to this very
          // element, not only to some valid piece of JSON.
          const auto alone = json::from_json_text<testrec::Inner>(text);
          EXPECT_TRUE(alone && *alone == inner) << text;
          return true;
        },
        stopped);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(texts, c.elements) << c.list;
  }
}

// A pretty list of `count` elements whose blanks grow by one each: "[", then
// {  "k"  :  [  1  ,  "a]b"  ]  } with that many blanks at every gap.
std::string padded_list(int count) {
  std::string out = "[";
  for (int pad = 0; pad < count; ++pad) {
    // The blanks also go inside the key and the string, where they are content. Element 0 is
    // {"k":[1,"a]{b"]} and element 1 is { "k " : [ 1 , "a] {b" ] }. The brackets inside the string
    // do not pair up, so a scan that counted them would lose its place.
    const std::string gap(static_cast<std::size_t>(pad), ' ');
    if (pad > 0) out += "," + gap;
    out += "{" + gap + "\"k" + gap + "\"" + gap + ":" + gap + "[" + gap + "1" + gap + "," + gap + "\"a]" + gap +
           "{b\"" + gap + "]" + gap + "}";
  }
  return out + "]";
}

// Runs of blanks and keys, which the scan crosses in blocks, with a bracket
// or quote at every place of a block: read in pieces of any size without
// falling back to the whole read, each element's text its own.
TEST(JsonReader, LongRunsBetweenBracketsReadInPieces) {
  const std::string list = padded_list(40);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  // The sizes cut the text of 9261 bytes at every byte, at 16 and one to either side of it, at a
  // longer step, and not at all: the largest is more than the whole.
  for (const std::size_t piece : {1, 15, 16, 17, 100, 100000}) {
    std::vector<json::ElementText> texts;
    auto keep = [&](json::Value&&, json::ElementText at) {
      texts.push_back(at);
      return true;
    };
    // The handler's type is a reference, so keep and the vector it fills have to outlive the
    // pieces; they are declared first.
    json::JsonListPieces<json::Value, decltype(keep)&> pieces(keep);
    // The last piece may be shorter, and a span must not be cut past its end. What feed returns is
    // not looked at, since finish answers for the whole list.
    for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    ASSERT_TRUE(pieces.finish()) << piece;
    ASSERT_EQ(texts.size(), 40u) << piece;
    for (const json::ElementText& t : texts) {
      // Offsets count from the start of the whole list and not of the piece being fed, so they
      // index the list directly, even for an element spread over many pieces.
      EXPECT_EQ(list[t.offset], '{') << piece;
      EXPECT_EQ(list[t.offset + t.size - 1], '}') << piece;
    }
  }
}

// A list read one element at a time answers as the whole list's read: the
// same elements, or the same error with each element before it handed on
// once. Covers what the element-at-a-time road cannot take (punctuation,
// nesting at the decoder's limit counted from the list, invalid UTF-8) and
// an element that fails after good ones.
TEST(JsonReader, EachElementAnswersAsTheWholeList) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The nested rows stand on both sides of the limit: the outer list is a level, so 126 more make
  // 127 and pass, 127 more make 128 and fail. One such row has a good element first. Among the
  // others are lists left unfinished, lists followed by more text, and brackets and escaped quotes
  // inside strings, where they must not count.
  const std::vector<std::string> lists = {
      "[]", " \r\n[ \t] \n", "[1, [2,{\"a\":\"]}[\\\"\"}], \"x\" ,null,true]", "[[1],]", "[[1] [2]]", "[1]]",
      "[1] x", "[1,", "[", "", "{}", "[tru]", "[1,{\"a\":\"\xff\"}]", "[\"\\u00e9\", 2]", "[1,2,{\"a\":}]", "[\"a\\\\\", \"]\\\"\", 10, -2.5e3 ]",
      "[" + nested(126) + "]", "[" + nested(127) + "]", "[1," + nested(127) + ",2]",
      padded_list(40) + std::string(33, ' ') + "]",
  };
  // 0: the whole text at once to for_each_json_list_element; otherwise fed
  // to JsonListPieces in pieces of that size, then, should the pieces fail,
  // read whole past the elements they handed on.
  const std::size_t piece_sizes[] = {0, 1, 2, 7, 4096};
  for (const std::string& list : lists) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    auto whole = json::from_json_bytes<std::vector<json::Value>>(bytes);
    for (const std::size_t piece : piece_sizes) {
      std::vector<json::Value> handed;
      std::vector<json::ElementText> texts;
      // The two vectors grow together, so handed[i] and texts[i] belong to the same element. They
      // start empty for each piece size but are not cleared before a second read, so an element
      // handed on twice shows up.
      auto keep = [&](json::Value&& v, json::ElementText at) {
        handed.push_back(std::move(v));
        texts.push_back(at);
        return true;
      };
      bool stopped = false;
      // Starts as a success, and stays one when the pieces get through by themselves.
      json::JsonResult<void> each;
      if (piece == 0) {
        each = json::for_each_json_list_element<json::Value>(bytes, keep, stopped);
      } else {
        json::JsonListPieces<json::Value, decltype(keep)&> pieces(keep);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
          if (!pieces.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)))) break;
        }
        if (!pieces.finish()) {
          EXPECT_TRUE(pieces.failed());
          // The whole read takes over after the pieces gave up. handed() says how many elements
          // have reached keep, and passing it makes this read skip those, so keep sees each once.
          // The full text is given again, not just the rest, so that offsets and error positions
          // still count from the start of the list.
          each = json::for_each_json_list_element<json::Value>(bytes, keep, stopped, pieces.handed());
        }
      }
      const std::string label = list + " in pieces of " + std::to_string(piece);
      EXPECT_FALSE(stopped) << label;
      // Has to be an ASSERT: the value or the error may be taken below only once both reads are
      // known to agree on the outcome.
      ASSERT_EQ(bool(each), bool(whole)) << label;
      if (whole) {
        EXPECT_EQ(handed, *whole) << label;
      } else {
        EXPECT_EQ(each.error().message, whole.error().message) << label;
      }
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
          // Strictly growing offsets rule out an element handed on twice or out of order, on
          // failing lists as well, where the values are not compared with the whole read.
          EXPECT_GT(texts[i].offset, texts[i - 1].offset) << label;
        }
        const auto alone = json::from_json_bytes<json::Value>(bytes.subspan(texts[i].offset, texts[i].size));
        EXPECT_TRUE(alone && *alone == handed[i]) << label;
      }
    }
  }
  // The one that fails after two good ones: those two, once each.
  const std::string list = R"([{"n":1},{"n":2},{"n":"x"},{"n":4}])";
  std::vector<std::int32_t> seen;
  bool stopped = false;
  auto read = json::for_each_json_list_element<testrec::Inner>(
      std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()),
      [&](testrec::Inner&& inner) {
        seen.push_back(inner.n);
        return true;
      },
      stopped);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message,
            json::from_json_text<std::vector<testrec::Inner>>(list).error().message);
  // The 4 behind the failing element is not handed on. The two before it already have been when
  // the error arrives, so a caller that stores elements as they come must be ready to undo part of
  // a list.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2}));
}

}  // namespace
}  // namespace quorvane
