/*
 * Checks the small records that hang off a profile: its document defaults and the links to its
 * mark images. The first two tests build these records from a profile and from a set of marks; the
 * rest take them through the JSON writers and readers, singly and as lists. The readers here work
 * on bytes, so their errors end in a line and column, and the tables pin those positions along
 * with the wording. A changed field order, default or error position therefore shows up as a
 * failed text comparison.
 */
#include "model/setup_records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/json_roads.h"

namespace quorvane {
namespace {

// The names differ between the two sides: id becomes profile_id and paper_size becomes paper. The
// negative due_in_days must arrive as -5, which shows that nothing is clamped on the way.
TEST(DefaultsFromProfile, CopiesTheFiveSettings) {
  Profile p;
  p.id = "p1";
  p.currency = "JPY";
  p.due_in_days = -5;
  p.paper_size = Paper::Letter;
  p.number_style = NumberStyle::space_thousands_comma_decimal;
  p.date_style = DateStyle::d_month_yyyy;
  EXPECT_EQ(defaults_from_profile(p),
            (Defaults{.profile_id = "p1", .paper = Paper::Letter, .currency = "JPY",
                      .due_in_days = -5, .number_style = NumberStyle::space_thousands_comma_decimal,
                      .date_style = DateStyle::d_month_yyyy}));
}

TEST(MarkRefsOfProfile, OneLinkPerMarkInKindOrder) {
  // The stamp is unset in the middle, so the result must close the gap: two links, logo then
  // signature, with no entry for the missing kind.
  const IssuedMarks marks{.logo = "a-logo", .stamp = std::nullopt, .signature = "a-sig"};
  EXPECT_EQ(mark_refs_of_profile("p1", marks),
            (std::vector<MarkRef>{{.profile_id = "p1", .kind = "logo", .asset_id = "a-logo"},
                                  {.profile_id = "p1", .kind = "signature", .asset_id = "a-sig"}}));
  EXPECT_TRUE(mark_refs_of_profile("p1", IssuedMarks{}).empty());
}

using testing::bytes_of;
using testing::error_of;

TEST(SetupRecordsJson, WritersWriteEveryMemberInDeclarationOrder) {
  // The second record leaves number_style and date_style at their defaults, which the expected
  // text below spells out as comma_thousands_period_decimal and ymd. Profile B stands before A to
  // show that the list is written in the order given, not sorted.
  const std::vector<Defaults> defaults = {
      {.profile_id = "B", .paper = Paper::Letter, .currency = "USD", .due_in_days = -5,
       .number_style = NumberStyle::period_thousands_comma_decimal, .date_style = DateStyle::mdy},
      {.profile_id = "A", .paper = Paper::A4, .currency = "", .due_in_days = 0}};
  const std::string text = write_defaults_list_pretty_json(defaults);
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"profile_id\": \"B\",\n"
            "    \"paper\": \"Letter\",\n"
            "    \"currency\": \"USD\",\n"
            "    \"due_in_days\": -5,\n"
            "    \"number_style\": \"period_thousands_comma_decimal\",\n"
            "    \"date_style\": \"mdy\"\n"
            "  },\n"
            "  {\n"
            "    \"profile_id\": \"A\",\n"
            "    \"paper\": \"A4\",\n"
            "    \"currency\": \"\",\n"
            "    \"due_in_days\": 0,\n"
            "    \"number_style\": \"comma_thousands_period_decimal\",\n"
            "    \"date_style\": \"ymd\"\n"
            "  }\n"
            "]");
  auto back = read_defaults_list_from_json_bytes(bytes_of(text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, defaults);

  const std::vector<MarkRef> marks = {{.profile_id = "B", .kind = "logo", .asset_id = "x"}};
  EXPECT_EQ(write_mark_ref_list_pretty_json(marks),
            "[\n  {\n    \"profile_id\": \"B\",\n    \"kind\": \"logo\",\n    \"asset_id\": \"x\"\n  }\n]");
  EXPECT_EQ(write_mark_ref_list_pretty_json({}), "[]");
  EXPECT_EQ(write_defaults_list_pretty_json({}), "[]");
  // Both writers append to the same string. The start must still be the mark link and the end the
  // defaults record, which would fail if the second call replaced what the first one wrote.
  std::string one;
  write_mark_ref_pretty_json(one, marks[0], 0);
  write_defaults_pretty_json(one, defaults[1], 0);
  EXPECT_TRUE(one.starts_with("{\n  \"profile_id\": \"B\",")) << one;
  EXPECT_TRUE(one.ends_with("\"date_style\": \"ymd\"\n}")) << one;
}

TEST(SetupRecordsJson, DefaultsReader) {
  // 2147483647 is the largest 32-bit signed value; the refusal table below uses 2147483648 to test
  // the first number past it.
  const Defaults want{.profile_id = "p", .paper = Paper::Letter, .currency = "EUR", .due_in_days = 2147483647,
                      .number_style = NumberStyle::space_thousands_comma_decimal,
                      .date_style = DateStyle::d_month_yyyy};
  // The same record in two forms: an object with its keys out of declaration order, and an array
  // whose elements must follow that order. Each form also gives one enumeration as a single-key
  // map holding null.
  for (std::string_view text : {
           R"({"date_style":"d_month_yyyy","due_in_days":2147483647,"currency":"EUR","paper":{"Letter":null},)"
           R"("profile_id":"p","number_style":"space_thousands_comma_decimal"})",
           R"(["p","Letter","EUR",2147483647,"space_thousands_comma_decimal",{"d_month_yyyy":null}])"}) {
    auto d = read_defaults_from_json_bytes(bytes_of(text));
    ASSERT_TRUE(d) << text << ": " << d.error().message;
    EXPECT_EQ(*d, want) << text;
  }

  struct Case { std::string_view text; std::string_view error; };
  // A missing field is reported at the closing brace, once the whole object has been read, and the
  // first one in declaration order is named. A duplicate is reported sooner, at the end of the
  // repeated key: column 30 in the profile_id case, before its value q is read. The key
  // paper_size, which is the Profile member's name, does not stand in for paper.
  constexpr Case kCases[] = {
      {R"({"profile_id":"p","currency":"EUR"})", "missing field `paper` at line 1 column 35"},
      {R"({"profile_id":"p","paper_size":"A4","currency":"EUR","due_in_days":1,"number_style":"comma_thousands_period_decimal","date_style":"ymd"})",
       "missing field `paper` at line 1 column 136"},
      {R"(["p","A4","EUR",1,"comma_thousands_period_decimal"])",
       "invalid length 5, expected struct Defaults with 6 elements at line 1 column 51"},
      {"[]", "invalid length 0, expected struct Defaults with 6 elements at line 1 column 2"},
      {R"({"due_in_days":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 25"},
      {R"({"currency":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"due_in_days":null})", "invalid type: null, expected i32 at line 1 column 19"},
      {R"({"paper":null})", "expected value at line 1 column 10"},
      {R"({"date_style":"iso"})", "unknown variant `iso`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy` at line 1 column 19"},
      {R"({"profile_id":"p","profile_id":"q"})", "duplicate field `profile_id` at line 1 column 30"},
      {"7", "invalid type: integer `7`, expected struct Defaults at line 1 column 1"},
  };
  for (const auto& c : kCases) EXPECT_EQ(error_of(read_defaults_from_json_bytes(bytes_of(c.text))), c.error) << c.text;
}

TEST(SetupRecordsJson, MarkRefReader) {
  // The kind is kept as plain text when read, so watermark passes although mark_refs_of_profile
  // was seen above to produce only logo and signature.
  auto any_kind = read_mark_ref_from_json_bytes(bytes_of(R"({"asset_id":"a","kind":"watermark","profile_id":"p"})"));
  ASSERT_TRUE(any_kind) << any_kind.error().message;
  EXPECT_EQ(*any_kind, (MarkRef{.profile_id = "p", .kind = "watermark", .asset_id = "a"}));

  struct Case { std::string_view text; std::string_view error; };
  // An array that is too short is reported at its closing bracket, column 12. One that is too long
  // is reported where the extra element starts, column 17 for the fourth string, and a comma with
  // nothing after it gets its own message.
  constexpr Case kCases[] = {
      {R"(["p","logo"])", "invalid length 2, expected struct MarkRef with 3 elements at line 1 column 12"},
      {R"(["p","logo","a","b"])", "trailing characters at line 1 column 17"},
      {R"(["p","logo","a",])", "trailing comma at line 1 column 17"},
      {R"("logo")", "invalid type: string \"logo\", expected struct MarkRef at line 1 column 6"},
      {R"({"profile_id":"p","asset_id":"a"})", "missing field `kind` at line 1 column 33"},
  };
  for (const auto& c : kCases) EXPECT_EQ(error_of(read_mark_ref_from_json_bytes(bytes_of(c.text))), c.error) << c.text;
}

TEST(SetupRecordsJson, MemberFilesAreArrays) {
  struct Case { std::string_view text; std::string_view error; };
  // The text <read> is what error_of gives for a successful read, so the first two rows are
  // accepted inputs. In the last row the first element is sound, yet the whole list is refused;
  // column 54 is the closing bracket of the inner array.
  constexpr Case kCases[] = {
      {"[]", "<read>"},
      {" [ ] \t\r\n", "<read>"},
      {"[] x", "trailing characters at line 1 column 4"},
      {R"({"profile_id":"p","kind":"logo","asset_id":"a"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"profile_id":"p","kind":"logo","asset_id":"a"},["p"]])",
       "invalid length 1, expected struct MarkRef with 3 elements at line 1 column 54"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(error_of(read_mark_ref_list_from_json_bytes(bytes_of(c.text))), c.error) << c.text;
  }
  auto list = read_mark_ref_list_from_json_bytes(bytes_of("[]"));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace quorvane
