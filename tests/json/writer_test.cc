// The two writers: the exact text, which is stored and read back later.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json.h"
#include "json/records.h"
#include "util/utf8.h"

namespace quorvane {
namespace {

TEST(JsonWriter, Escapes) {
  EXPECT_EQ(json::to_json(std::string("line\nx\ttab \"q\" back\\slash \x01 /solidus \xC3\xA9")),
            "\"line\\nx\\ttab \\\"q\\\" back\\\\slash \\u0001 /solidus \xC3\xA9\"");
  // The zero byte is appended as a counted string, since building a std::string from a literal
  // would stop at the first zero.
  EXPECT_EQ(json::to_json(std::string("\x1f\x7f\b\f\r") + std::string(1, '\0')), "\"\\u001f\x7f\\b\\f\\r\\u0000\"");
  EXPECT_EQ(json::to_json(std::string()), "\"\"");
}

// Valid text may hold two-byte and four-byte sequences, and the empty string counts as valid. The
// byte 0xFF can't occur anywhere in UTF-8.
TEST(JsonWriter, Utf8Check) {
  EXPECT_TRUE(is_valid_utf8("plain /path/caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_FALSE(is_valid_utf8("/home/\xFF.pdf"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xC3"));           // cut short
}

// A finite double is written with the fewest digits that read back to the same value, and with
// either a fraction or an exponent, so 36 becomes 36.0 and can't be mistaken for an integer.
TEST(JsonWriter, Floats) {
  struct Case {
    double v;
    std::string_view text;
  };
  // The rows sit around the switch of notation: 1e15 is still written out in full and 1e16 is not,
  // 0.00001 is plain and 1e-7 is not. The literal 9007199254740993 is 2^53 + 1, which a double
  // can't hold, so it's already 9007199254740992 before the writer sees it. JSON has no NaN or
  // infinity, hence null for those.
  constexpr Case kCases[] = {
      {.v = 36, .text = "36.0"},
      {.v = -36, .text = "-36.0"},
      {.v = 0, .text = "0.0"},
      {.v = -0.0, .text = "-0.0"},
      {.v = 0.5, .text = "0.5"},
      {.v = 2.5, .text = "2.5"},
      {.v = 123.456, .text = "123.456"},
      {.v = 0.1 + 0.2, .text = "0.30000000000000004"},
      {.v = 1e15, .text = "1000000000000000.0"},
      {.v = 1e16, .text = "1e16"},
      {.v = 1234e13, .text = "1.234e16"},
      {.v = 0.001234, .text = "0.001234"},
      {.v = 0.00001, .text = "0.00001"},
      {.v = 1e-7, .text = "1e-7"},
      {.v = 1.5e-7, .text = "1.5e-7"},
      {.v = 1e20, .text = "1e20"},
      {.v = 1.234e33, .text = "1.234e33"},
      {.v = 5e-324, .text = "5e-324"},
      {.v = 1.7976931348623157e308, .text = "1.7976931348623157e308"},
      {.v = 9007199254740993.0, .text = "9007199254740992.0"},
      {.v = std::numeric_limits<double>::quiet_NaN(), .text = "null"},
      {.v = std::numeric_limits<double>::infinity(), .text = "null"},
      {.v = -std::numeric_limits<double>::infinity(), .text = "null"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(json::to_json(c.v), c.text) << c.v;
    // The values written as null carry no number to read back, so the round trip covers finite
    // values only.
    if (std::isfinite(c.v)) {
      auto back = json::from_json_text<double>(c.text);
      ASSERT_TRUE(back) << c.text;
      // The sign is compared on its own because -0.0 == 0.0 holds, and the value check below would
      // miss a lost minus.
      EXPECT_EQ(std::signbit(*back), std::signbit(c.v));
      EXPECT_EQ(*back, c.v) << c.text;
      EXPECT_EQ(json::describe_number(json::Number::flt(c.v)), "floating point `" + std::string(c.text) + "`");
    }
  }
}

// The two limits need separate signed and unsigned handling: the largest uint64 is beyond int64,
// and the smallest int64 has no positive counterpart in its own type.
TEST(JsonWriter, Integers) {
  EXPECT_EQ(json::to_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(json::to_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(json::to_json(std::int32_t{-7}), "-7");
  // std::uint8_t is usually a character type, so this would fail if the value were printed as a
  // character instead of a number.
  EXPECT_EQ(json::to_json(std::uint8_t{200}), "200");
}

// Shared by the record tests below, so changing a value here changes their expected text. Both
// note and total are empty, yet only total appears in the output, as null; flag is false and
// therefore left out.
const testrec::Probe kProbe{.id = 1,
                            .count = 2,
                            .u = 3,
                            .f = 36,
                            .flag = false,
                            .text = "t",
                            .note = std::nullopt,
                            .style = testrec::DateStyle::DMonthYyyy,
                            .paper = testrec::Paper::A4,
                            .inners = {{.n = 5, .s = "s"}, {.n = 6, .s = std::nullopt}},
                            .tags = {{"k", "v"}},
                            .inner = testrec::Inner{.n = 7, .s = std::nullopt},
                            .total = std::nullopt};

TEST(JsonWriter, CompactRecord) {
  // Absent optionals left out, the write_if member left out while false, the
  // optional written as null kept.
  EXPECT_EQ(json::to_json(kProbe),
            R"({"id":1,"count":2,"u":3,"f":36.0,"text":"t","style":"d_month_yyyy","paper":"A4",)"
            R"("inners":[{"n":5,"s":"s"},{"n":6}],"tags":{"k":"v"},"inner":{"n":7},"total":null})");
  // The copy turns each choice round: flag appears once true, the empty inners and tags are still
  // written as [] and {}, the emptied inner vanishes with its key, and total holds a number in
  // place of null.
  testrec::Probe flagged = kProbe;
  flagged.flag = true;
  flagged.inners.clear();
  flagged.tags.clear();
  flagged.inner.reset();
  flagged.total = 9;
  EXPECT_EQ(json::to_json(flagged),
            R"({"id":1,"count":2,"u":3,"f":36.0,"flag":true,"text":"t","style":"d_month_yyyy","paper":"A4",)"
            R"("inners":[],"tags":{},"total":9})");
  EXPECT_EQ(json::to_json(testrec::Inner{.n = 0, .s = std::nullopt}), R"({"n":0})");
}

// Each level is indented by two spaces, a colon is followed by one space, and no line break
// follows the last brace. The same members are left out as in the compact form.
TEST(JsonWriter, PrettyRecord) {
  EXPECT_EQ(json::to_pretty_json(kProbe),
            "{\n"
            "  \"id\": 1,\n"
            "  \"count\": 2,\n"
            "  \"u\": 3,\n"
            "  \"f\": 36.0,\n"
            "  \"text\": \"t\",\n"
            "  \"style\": \"d_month_yyyy\",\n"
            "  \"paper\": \"A4\",\n"
            "  \"inners\": [\n"
            "    {\n"
            "      \"n\": 5,\n"
            "      \"s\": \"s\"\n"
            "    },\n"
            "    {\n"
            "      \"n\": 6\n"
            "    }\n"
            "  ],\n"
            "  \"tags\": {\n"
            "    \"k\": \"v\"\n"
            "  },\n"
            "  \"inner\": {\n"
            "    \"n\": 7\n"
            "  },\n"
            "  \"total\": null\n"
            "}");
  // A record written as an element of a list one level down.
  EXPECT_EQ(json::to_pretty_json(testrec::Inner{.n = 1, .s = std::nullopt}, 1), "{\n    \"n\": 1\n  }");
  // An empty container stays on one line as [] or {}, even in pretty style.
  EXPECT_EQ(json::to_pretty_json(testrec::Totals{}),
            "{\n  \"net\": 0,\n  \"discount\": 0,\n  \"tax\": 0,\n  \"gross\": 0,\n  \"breakdown\": []\n}");
  EXPECT_EQ(json::to_pretty_json(std::map<std::string, std::string>{}), "{}");
  EXPECT_EQ(json::to_pretty_json(std::vector<std::int64_t>{1, 2}), "[\n  1,\n  2\n]");
  EXPECT_EQ(json::to_json(testrec::Totals{}), R"({"net":0,"discount":0,"tax":0,"gross":0,"breakdown":[]})");
}

// The left-out flag, note and s must come back as false and empty for the records to compare
// equal. The pretty text starts at depth 3, so the reader also meets deeper indentation than a
// top-level record would have.
TEST(JsonWriter, CompactAndPrettyReadBackEqual) {
  for (const std::string& text : {json::to_json(kProbe), json::to_pretty_json(kProbe, 3)}) {
    auto back = json::from_json_text<testrec::Probe>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, kProbe) << text;
  }
}

// Drives the writer by hand. The caller only opens, closes and names things; commas, line breaks
// and indentation come from the writer, which has to remember whether a container already has an
// element.
TEST(JsonWriter, LowLevel) {
  std::string out;
  json::Writer w(out, json::Writer::Style::Pretty);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  // Raw text is copied as given, so it keeps its compact form inside pretty output, but it still
  // gets the comma and indentation of an ordinary element.
  w.raw_value(R"({"x":1})");
  w.end_array();
  w.key("b");
  w.float64(0.25);
  w.end_object();
  EXPECT_EQ(out, "{\n  \"a\": [\n    {},\n    [],\n    {\"x\":1}\n  ],\n  \"b\": 0.25\n}");
}

}  // namespace
}  // namespace quorvane
