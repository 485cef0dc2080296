/*
 * Pins down the JSON text written for layouts, layout issues, block rectangles and batch problems,
 * and which input the layout readers accept or refuse, down to the wording of the errors. A layout
 * can arrive as text, as bytes or as a parsed value tree, and many tests send one input down these
 * roads and compare the resulting records or faults. Written text is mostly compared whole, so
 * member order, number spelling such as 2.0 and the choice of omitted members are part of the
 * contract. Tables of Accepted and Refused cases carry the data, and the tests share only
 * constants and stateless helpers, so they can run in any order.
 */
#include "model/layout_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/batch_problem.h"
#include "model/builtin_layouts.h"
#include "model/layout_issue.h"

namespace quorvane {
namespace {

// Returns a view and copies nothing, so the characters behind the argument must outlive the span.
// The callers pass literals or named strings for that reason.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The error text without the position the text and bytes readers add.
std::string without_position(const std::string& message) {
  // The search runs from the end because a message can quote input, and that input could itself
  // contain the same words. A message without a position comes back unchanged, which is why
  // expect_refused checks separately that a position was there.
  const auto at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

// The text of a default-constructed band. Its four members are written even at their defaults, and
// whole numbers held as doubles keep a decimal, so zero appears as 0.0.
const std::string kEmptyBand = R"({"h_pt":0.0,"text":"","align":"left","size_pt":0.0})";
// Built from kEmptyBand at start-up, which works because namespace-scope variables in one source
// file are initialised in the order of their definitions. Moving this above kEmptyBand would read
// a string that is not yet constructed.
const std::string kMinimalCompact = R"({"v":1,"grid_mm":2.0,"dir":"ltr","header":)" + kEmptyBand +
                                    R"(,"footer":)" + kEmptyBand +
                                    R"(,"blocks":[],"hide":{"totals":false,"prices":false}})";

// Leaves out what may be left out and checks two things: which defaults the reader fills in, and
// which of them the writer then spells out. Header, footer and hide come back in the text, while
// the unset paper and the empty second_texts stay out.
TEST(LayoutJson, MinimalLayoutGainsItsDefaultsAndWritesThemBack) {
  const std::string object = R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[]})";
  // The positional form has no keys, so members are matched by place. The nulls at the second and
  // fifth places hold them open for paper and table_top_continuation_pt, and the array may stop
  // after blocks because what follows has defaults.
  const std::string array =
      R"([1,null,2,"ltr",null,{"h_pt":0,"size_pt":0},{"h_pt":0,"size_pt":0},[]])";
  auto from_object = read_layout_from_json_text(object);
  ASSERT_TRUE(from_object) << from_object.error().message;
  EXPECT_EQ(from_object->header, Band{});
  EXPECT_EQ(from_object->hide, Hide{});
  EXPECT_FALSE(from_object->paper);
  EXPECT_TRUE(from_object->second_texts.empty());
  EXPECT_EQ(write_layout_json(*from_object), kMinimalCompact);

  auto from_array = read_layout_from_json_text(array);
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_array, *from_object);
  // The third road starts from the array text, so the value reader is shown to take the positional
  // form as well.
  auto value = json::parse_value(array);
  ASSERT_TRUE(value);
  auto from_value = deserialize_layout_from_value(*value);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, *from_object);
}

// Gives each member a value that the writer does not leave out, so that a member missing from the
// writer, or written in another place, changes the expected text. A new layout member should be
// added both here and in that text.
TEST(LayoutJson, EveryMemberIsWrittenInDeclarationOrderOnceItIsSet) {
  Layout layout;
  // The largest value an unsigned 32-bit integer holds. LayoutFaults shows that the next one,
  // 4294967296, is refused.
  layout.v = 4294967295u;
  layout.paper = Paper::Letter;
  layout.grid_mm = 2.5;
  layout.dir = Dir::rtl;
  layout.table_top_continuation_pt = 12;
  layout.header = {.h_pt = 60, .text = "Tab\there \"q\" \\ /é\x01", .align = Align::right, .size_pt = 9};
  layout.footer = {.h_pt = 40, .text = "Page {{page}}", .align = Align::center, .size_pt = 8};
  Block b{.id = "b7", .kind = BlockKind::totals, .x = 299, .y = 10.25, .w = 224, .h = 100, .z = -3};
  b.repeat = Repeat::last;
  b.anchor = Anchor::after_table;
  b.hidden = true;
  // Several values here are set yet look empty: bold is false, fields is an empty list, leading_em
  // is 0 and the heading label is an empty string. They must still appear in the text, since being
  // set is what counts for the optional members, not being non-empty.
  b.props = {.text = "t", .size_pt = 9.5, .bold = false, .dir = TextDir::auto_, .align = Align::center,
             .fields = std::vector<std::string>{}, .labels = {{"heading", ""}},
             .columns = std::vector<std::string>{"qty"}, .widths = std::vector<std::string>{"1fr"},
             .header_repeat = true, .row_inset_pt = 5, .leading_em = 0, .rows = std::vector<std::string>{"net"},
             .stroke_pt = 0.5};
  layout.blocks = {b};
  layout.hide = {.totals = true, .prices = false};
  layout.label_lang = "fr";
  layout.check_code = true;
  layout.check_code_confirm = true;
  layout.archival_pdf = true;
  layout.second_lang = "ar";
  layout.second_texts = {{"title", "فاتورة"}};
  layout.printed_check_code = "ABCD-2345";

  EXPECT_EQ(write_layout_json(layout),
            R"({"v":4294967295,"paper":"Letter","grid_mm":2.5,"dir":"rtl","table_top_continuation_pt":12.0,)"
            R"("header":{"h_pt":60.0,"text":"Tab\there \"q\" \\ /é\u0001","align":"right","size_pt":9.0},)"
            R"("footer":{"h_pt":40.0,"text":"Page {{page}}","align":"center","size_pt":8.0},)"
            R"("blocks":[{"id":"b7","kind":"totals","x":299.0,"y":10.25,"w":224.0,"h":100.0,"z":-3,)"
            R"("repeat":"last","anchor":"after_table","hidden":true,"props":{"text":"t","size_pt":9.5,)"
            R"("bold":false,"dir":"auto","align":"center","fields":[],"labels":{"heading":""},)"
            R"("columns":["qty"],"widths":["1fr"],"header_repeat":true,"row_inset_pt":5.0,)"
            R"("leading_em":0.0,"rows":["net"],"stroke_pt":0.5}}],"hide":{"totals":true,"prices":false},)"
            R"("label_lang":"fr","check_code":true,"check_code_confirm":true,"archival_pdf":true,)"
            R"("second_lang":"ar","second_texts":{"title":"فاتورة"},"printed_check_code":"ABCD-2345"})");
  // Reading the text back guards against a writer and an expected string that agree with each
  // other but lose something the reader needs.
  auto back = read_layout_from_json_text(write_layout_json(layout));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, layout);
}

// Nested records, arrays and label maps each go one level deeper by two spaces. The compact and
// pretty forms should differ in white space only, so members left out of one are left out of the
// other.
TEST(LayoutJson, PrettyFormIndentsNestedRecords) {
  Layout layout;
  layout.v = 1;
  layout.grid_mm = 2;
  layout.paper = Paper::A4;
  layout.blocks = {Block{.id = "b1", .kind = BlockKind::spacer, .x = 0, .y = 0, .w = 10, .h = 10, .z = 1}};
  layout.blocks[0].props.labels = {{"heading", "To"}};
  layout.second_texts = {{"notes", "x"}};
  // Header and footer sit at the same depth, so one string serves both. Its inner lines carry four
  // spaces and its closing brace two, which makes it valid only for a record directly inside the
  // top object.
  const std::string band =
      "{\n    \"h_pt\": 0.0,\n    \"text\": \"\",\n    \"align\": \"left\",\n    \"size_pt\": 0.0\n  }";
  EXPECT_EQ(write_layout_pretty_json(layout),
            "{\n  \"v\": 1,\n  \"paper\": \"A4\",\n  \"grid_mm\": 2.0,\n  \"dir\": \"ltr\",\n"
            "  \"header\": " + band + ",\n  \"footer\": " + band + ",\n"
            "  \"blocks\": [\n    {\n      \"id\": \"b1\",\n      \"kind\": \"spacer\",\n      \"x\": 0.0,\n"
            "      \"y\": 0.0,\n      \"w\": 10.0,\n      \"h\": 10.0,\n      \"z\": 1,\n"
            "      \"repeat\": \"first\",\n      \"props\": {\n        \"labels\": {\n"
            "          \"heading\": \"To\"\n        }\n      }\n    }\n  ],\n"
            "  \"hide\": {\n    \"totals\": false,\n    \"prices\": false\n  },\n"
            "  \"second_texts\": {\n    \"notes\": \"x\"\n  }\n}");
}

// These writers add one member to an object that the caller has already opened, and they take
// commas and line breaks from the Writer they are given. The caller must therefore call
// begin_object first and end_object last.
TEST(LayoutJson, MemberWritersFollowTheWritersStyle) {
  std::string compact;
  json::Writer c(compact);
  c.begin_object();
  write_json_field_paper(c, "paper_size", Paper::A4);
  write_json_field_date_style(c, "date_style", DateStyle::d_month_yyyy);
  // Unlike the two calls above, this one takes no key and writes the name layout itself. The
  // grid_mm that is not set comes out as 0.0, so the writer does not check whether the layout
  // makes sense.
  write_layout_member(c, Layout{.v = 1, .blocks = {}});
  c.end_object();
  EXPECT_EQ(compact, R"({"paper_size":"A4","date_style":"d_month_yyyy","layout":)" +
                         std::string(R"({"v":1,"grid_mm":0.0,"dir":"ltr","header":)") + kEmptyBand +
                         R"(,"footer":)" + kEmptyBand + R"(,"blocks":[],"hide":{"totals":false,"prices":false}}})");

  std::string pretty;
  json::Writer p(pretty, json::Writer::Style::Pretty);
  p.begin_object();
  write_json_field_paper(p, "paper", Paper::Letter);
  write_json_field_date_style(p, "date_style", DateStyle::ymd);
  p.end_object();
  EXPECT_EQ(pretty, "{\n  \"paper\": \"Letter\",\n  \"date_style\": \"ymd\"\n}");
}

// The English invoice, member for member as the built-in tables give it.
TEST(LayoutJson, BuiltinInvoiceCompactText) {
  // Blocks are written in the order the layout stores them and are not sorted by id, which is why
  // b13 stands between b2 and b3. Props show only what is set: the logo has an empty object, while
  // the issuer keeps its heading label although that label is an empty string. With no paper
  // chosen, the paper member is missing altogether.
  const std::string expected =
      R"({"v":1,"grid_mm":2.0,"dir":"ltr",)"
      R"("header":{"h_pt":60.0,"text":"","align":"left","size_pt":9.0},)"
      R"("footer":{"h_pt":40.0,"text":"Page {{page}} of {{page_count}}","align":"center","size_pt":8.0},)"
      R"("blocks":[)"
      R"({"id":"b1","kind":"logo","x":36.0,"y":36.0,"w":140.0,"h":52.0,"z":10,"repeat":"first","props":{}},)"
      R"({"id":"b2","kind":"title","x":300.0,"y":36.0,"w":259.0,"h":34.0,"z":10,"repeat":"first",)"
      R"("props":{"text":"{{doc_title}}","size_pt":24.0,"bold":true,"align":"right"}},)"
      R"({"id":"b13","kind":"custom","x":36.0,"y":96.0,"w":260.0,"h":26.0,"z":10,"repeat":"first",)"
      R"("props":{"text":"{{display_name}}","size_pt":16.0,"bold":true}},)"
      R"({"id":"b3","kind":"issuer","x":36.0,"y":124.0,"w":250.0,"h":136.0,"z":10,"repeat":"first",)"
      R"("props":{"size_pt":9.0,"fields":["legal_name","address","tax_id","second_id","phone","email","website"],)"
      R"("labels":{"heading":""}}},)"
      R"({"id":"b5","kind":"meta","x":300.0,"y":78.0,"w":259.0,"h":72.0,"z":10,"repeat":"first",)"
      R"("props":{"size_pt":9.5,"fields":["number","issue_date","supply_date","due_date","reference"]}},)"
      R"({"id":"b4","kind":"party","x":330.0,"y":160.0,"w":229.0,"h":120.0,"z":10,"repeat":"first",)"
      R"("props":{"size_pt":9.5,"fields":["name","address","tax_id","email"]}},)"
      R"({"id":"b6","kind":"line_table","x":36.0,"y":296.0,"w":523.0,"h":364.0,"z":5,"repeat":"every",)"
      R"("props":{"size_pt":9.0,"columns":["description","qty","unit","unit_price","discount","tax_rate",)"
      R"("amount"],"widths":["1fr","auto","auto","auto","auto","auto","auto"],"header_repeat":true,)"
      R"("row_inset_pt":5.0,"leading_em":0.0}},)"
      R"({"id":"b7","kind":"totals","x":299.0,"y":10.0,"w":224.0,"h":100.0,"z":10,"repeat":"last",)"
      R"("anchor":"after_table","props":{"size_pt":9.5,"rows":["net","discount","tax","gross"]}},)"
      R"({"id":"b8","kind":"tax_breakdown","x":0.0,"y":10.0,"w":230.0,"h":60.0,"z":10,"repeat":"last",)"
      R"("anchor":"after_table","props":{"size_pt":8.5}},)"
      R"({"id":"b9","kind":"payment_note","x":36.0,"y":684.0,"w":330.0,"h":60.0,"z":10,"repeat":"last",)"
      R"("props":{"size_pt":9.0}},)"
      R"({"id":"b10","kind":"notes","x":36.0,"y":750.0,"w":523.0,"h":44.0,"z":10,"repeat":"last",)"
      R"("props":{"size_pt":9.0}}],)"
      R"("hide":{"totals":false,"prices":false}})";
  EXPECT_EQ(write_layout_json(build_builtin_layout(BuiltinType::invoice, std::nullopt)), expected);
  // The C++ enumerator is called auto_ because auto is a keyword, and the JSON name must come out
  // as plain auto.
  EXPECT_EQ(json::to_json(build_builtin_layout(BuiltinType::blank, std::nullopt).blocks[0].props),
            R"({"text":"{{doc_title}}","size_pt":16.0,"dir":"auto"})");
}

// Goes through each built-in type in four languages, with no paper and with each of two paper
// sizes. For each layout, both the compact and the pretty text must give back an equal layout by
// the three roads, so a new built-in type is covered as soon as enum_values lists it.
TEST(LayoutJson, EveryBuiltinLayoutRoundTripsThroughEveryRoad) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (std::string_view lang : {"en", "ar", "es", "fr"}) {
      for (std::optional<Paper> paper : {std::optional<Paper>(), std::optional(Paper::A4), std::optional(Paper::Letter)}) {
        // The trace names type and language but not paper, so a failure message does not tell
        // which of the three paper choices was in use.
        SCOPED_TRACE(std::string(enum_name(kind)) + " " + std::string(lang));
        const Layout layout = build_localized_builtin_layout(kind, paper, lang);
        // The braced list holds copies of both texts for the whole loop, so the view that bytes_of
        // takes of one stays valid during its pass.
        for (const std::string& text : {write_layout_json(layout), write_layout_pretty_json(layout, 2)}) {
          auto t = read_layout_from_json_text(text);
          ASSERT_TRUE(t) << t.error().message;
          EXPECT_EQ(*t, layout);
          auto b = read_layout_from_json_bytes(bytes_of(text));
          ASSERT_TRUE(b) << b.error().message;
          EXPECT_EQ(*b, layout);
          auto value = json::parse_value(text);
          ASSERT_TRUE(value) << value.error().message;
          auto v = deserialize_layout_from_value(*value);
          ASSERT_TRUE(v) << v.error().message;
          EXPECT_EQ(*v, layout);
        }
      }
    }
  }
}

// A pair of inputs that must read to equal records. Comparing records instead of text keeps the
// case independent of what the writer chooses to leave out.
struct Accepted {
  std::string_view json;
  std::string_view same_as;  // reads like this text
};

// Spellings that must read alike: defaults, optional nulls, undeclared
// members, positional forms and the one-member object form of names.
TEST(LayoutJson, EquivalentSpellingsReadAlike) {
  // In order: members given at their defaults equal members left out; a null anchor and an unknown
  // zoom member change nothing; a short array equals an object with the later members missing; and
  // an enum name may be wrapped as the only key of an object whose value is null.
  const Accepted blocks[] = {
      {R"({"id":"b1","kind":"spacer","x":0,"y":0,"w":10,"h":10,"z":1})",
       R"({"id":"b1","kind":"spacer","x":0,"y":0,"w":10,"h":10,"z":1,"repeat":"first","hidden":false,"props":{}})"},
      {R"({"id":"b1","kind":"spacer","x":0,"y":0,"w":10,"h":10,"z":1,"anchor":null,"zoom":[1,{"a":2}]})",
       R"(["b1","spacer",0,0,10,10,1])"},
      {R"(["b1","rule",0,0,100,2,5,"last",null,true])",
       R"({"id":"b1","kind":"rule","x":0,"y":0,"w":100,"h":2,"z":5,"repeat":"last","hidden":true})"},
      {R"({"id":"b","kind":{"rule":null},"x":0,"y":0,"w":1,"h":2,"z":-3,"anchor":{ "after_table" : null }})",
       R"(["b","rule",0,0,1,2,-3,"first","after_table",false,[]])"},
  };
  for (const Accepted& c : blocks) {
    auto a = json::from_json_text<Block>(c.json);
    auto b = json::from_json_text<Block>(c.same_as);
    // One check covers both sides, so a failure names the first spelling even when it was the
    // second that did not parse.
    ASSERT_TRUE(a && b) << c.json;
    EXPECT_EQ(*a, *b) << c.json;
  }
  // Shows which defaults the writer keeps: repeat and an empty props object are written, while a
  // missing anchor and a false hidden are not. The integers of the input come back as 0.0 and
  // 10.0, but z stays an integer.
  EXPECT_EQ(json::to_json(*json::from_json_text<Block>(blocks[0].json)),
            R"({"id":"b1","kind":"spacer","x":0.0,"y":0.0,"w":10.0,"h":10.0,"z":1,"repeat":"first","props":{}})");

  // Object members may come in any order, and note is ignored as undeclared. Text and align have
  // defaults, so the first object equals an array that spells out the empty string and left.
  const Accepted bands[] = {
      {R"({"size_pt":9,"h_pt":20,"note":"x"})", R"([20,"","left",9])"},
      {R"([20,"x","left",9])", R"({"h_pt":20,"text":"x","size_pt":9,"align":{"left":null}})"},
  };
  for (const Accepted& c : bands) {
    auto a = json::from_json_text<Band>(c.json);
    auto b = json::from_json_text<Band>(c.same_as);
    ASSERT_TRUE(a && b) << c.json;
    EXPECT_EQ(*a, *b) << c.json;
  }
  EXPECT_EQ(json::to_json(*json::from_json_text<Band>(bands[0].json)),
            R"({"h_pt":20.0,"text":"","align":"left","size_pt":9.0})");

  // Both members of Hide have defaults, so even an empty array is complete here. A Band refuses
  // the same input because h_pt and size_pt are required.
  const Accepted hides[] = {{"{}", "[false,false]"}, {"[]", R"({"prices":false})"}, {"[true]", R"({"totals":true})"}};
  for (const Accepted& c : hides) {
    auto a = json::from_json_text<Hide>(c.json);
    auto b = json::from_json_text<Hide>(c.same_as);
    ASSERT_TRUE(a && b) << c.json;
    EXPECT_EQ(*a, *b) << c.json;
  }

  // For optional members null means absent. Labels is missing from the row of nulls because it is
  // a plain map and refuses null, as RecordFaults shows. Inside that map a repeated key is allowed
  // and the last value wins, so a ends up as 2, whereas a repeated member of a record is refused
  // by the text reader.
  const Accepted props[] = {
      {"{}", "[]"},
      {R"({"text":null,"size_pt":null,"bold":null,"dir":null,"align":null,"fields":null,"columns":null})", "[]"},
      {R"(["t",9])", R"({"size_pt":9.0,"text":"t"})"},
      {R"({"labels":{"a":"1","a":"2"},"x":null})", R"({"labels":{"a":"2"}})"},
  };
  for (const Accepted& c : props) {
    auto a = json::from_json_text<Props>(c.json);
    auto b = json::from_json_text<Props>(c.same_as);
    ASSERT_TRUE(a && b) << c.json;
    EXPECT_EQ(*a, *b) << c.json;
  }
  EXPECT_EQ(json::to_json(default_block_props()), "{}");
  EXPECT_EQ(json::to_pretty_json(default_block_props()), "{}");

  // The second case puts spaces, tabs and line ends around the text, and its partner writes out
  // the sixteen positions in full. It also shows that the reader takes 0 for v, so the number is
  // stored without being checked against known versions.
  const Accepted layouts[] = {
      {R"({"v":1,"paper":null,"grid_mm":2,"dir":"ltr","blocks":[],"check_code":false,"second_texts":{},"zoom":1.5})",
       R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[]})"},
      {" \t\r\n{\"v\":0,\"grid_mm\":2,\"dir\":{\"rtl\":null},\"blocks\":[]} \n",
       R"([0,null,2,"rtl",null,[0,"","left",0],[0,"","left",0],[],[],null,false,false,false,null,{},null])"},
  };
  for (const Accepted& c : layouts) {
    auto a = read_layout_from_json_text(c.json);
    auto b = read_layout_from_json_text(c.same_as);
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(*a, *b) << c.json;
  }
  EXPECT_EQ(write_layout_json(*read_layout_from_json_text(layouts[0].json)),
            write_layout_json(*read_layout_from_json_text(layouts[0].same_as)));
}

// One input that must fail, with the wording expected from each kind of reader. The readers can
// differ because the text reader stops at the character that does not fit, while the value reader
// sees the finished element. A band with five entries gives "trailing characters" in the first and
// "invalid length 5" in the second.
struct Refused {
  std::string_view json;
  std::string_view error;        // text and bytes readers, position left off
  std::string_view value_error{};  // value reader, when it words the fault otherwise
  bool text_only = false;          // a parsed value keeps one member per key: no repeat to refuse
};

// Sends one case down the three roads. The text error must carry a position and the bytes error
// must equal it, position included. The value error is compared whole, so a position there would
// fail the test. An ASSERT that fails leaves only this function, so a calling loop goes on to its
// next case.
template <class T>
void expect_refused(const Refused& c) {
  auto text = json::from_json_text<T>(c.json);
  ASSERT_FALSE(text) << c.json;
  EXPECT_EQ(without_position(text.error().message), c.error) << c.json;
  EXPECT_NE(text.error().message.find(" at line "), std::string::npos) << c.json;
  auto bytes = json::from_json_bytes<T>(bytes_of(c.json));
  ASSERT_FALSE(bytes) << c.json;
  EXPECT_EQ(bytes.error().message, text.error().message) << c.json;
  if (c.text_only) return;
  auto value = json::parse_value(c.json);
  if (!value) return;  // malformed JSON never reaches the value reader
  auto v = json::from_value<T>(*value);
  ASSERT_FALSE(v) << c.json;
  EXPECT_EQ(v.error().message, c.value_error.empty() ? c.error : c.value_error) << c.json;
}

// Names match exactly, including case. The wrapped form needs one key with a null value, so an
// empty object, two keys, or a value such as 1 or an empty object are each refused.
TEST(LayoutJson, EnumerationFaults) {
  const Refused papers[] = {
      {R"("letter")", "unknown variant `letter`, expected `A4` or `Letter`"},
      {R"("LETTER")", "unknown variant `LETTER`, expected `A4` or `Letter`"},
      {R"({"a4":null})", "unknown variant `a4`, expected `A4` or `Letter`"},
      {R"({"A4":{}})", "invalid type: map, expected unit"},
      {R"({"A4":1})", "invalid type: integer `1`, expected unit"},
      {R"({"A4":null,"Letter":null})", "expected value", "invalid value: map, expected map with a single key"},
      {"{}", "expected value", "invalid value: map, expected map with a single key"},
      {R"(["A4"])", "expected value", "invalid type: sequence, expected string or map"},
      {"4", "expected value", "invalid type: integer `4`, expected string or map"},
      {"null", "expected value", "invalid type: null, expected string or map"},
  };
  for (const Refused& c : papers) expect_refused<Paper>(c);
  // The list of choices has three wordings: two names are joined with "or", a single name stands
  // alone, and three or more follow "one of". The calls below cover the last two, and the Paper
  // cases cover the first.
  expect_refused<BlockKind>({R"("Logo")",
                             "unknown variant `Logo`, expected one of `logo`, `title`, `issuer`, `party`, `meta`, "
                             "`line_table`, `totals`, `tax_breakdown`, `payment_note`, `notes`, `custom`, "
                             "`page_number`, `rule`, `spacer`, `stamp`, `signature`"});
  expect_refused<Anchor>({R"("before_table")", "unknown variant `before_table`, expected `after_table`"});
  expect_refused<TextDir>({R"("Auto")", "unknown variant `Auto`, expected one of `auto`, `ltr`, `rtl`"});

  auto rtl = json::from_json_text<Dir>(" \t\n\"rtl\"\r\n ");
  ASSERT_TRUE(rtl);
  EXPECT_EQ(*rtl, Dir::rtl);
  EXPECT_EQ(json::to_json(Paper::A4), R"("A4")");
}

TEST(LayoutJson, RecordFaults) {
  // A length error gives the position at which a required element was missing, not the number of
  // elements supplied. For [20] the reader takes h_pt, fills text and align with defaults and
  // stops at size_pt, so it reports 3, while an empty array stops at once and reports 0. A null
  // align is refused because leaving a member out brings its default and null does not.
  const Refused bands[] = {
      {R"({"h_pt":20})", "missing field `size_pt`"},
      {R"({"size_pt":9})", "missing field `h_pt`"},
      {R"({"h_pt":20,"size_pt":9,"align":null})", "expected value", "invalid type: null, expected string or map"},
      {R"({"h_pt":20,"h_pt":20,"size_pt":9})", "duplicate field `h_pt`", "", true},
      {R"([20,"x","left"])", "invalid length 3, expected struct Band with 4 elements"},
      {"[20]", "invalid length 3, expected struct Band with 4 elements"},
      {"[]", "invalid length 0, expected struct Band with 4 elements"},
      {R"([20,"x","left",9,1])", "trailing characters", "invalid length 5, expected fewer elements in array"},
      {R"("band")", R"(invalid type: string "band", expected struct Band)"},
  };
  for (const Refused& c : bands) expect_refused<Band>(c);

  const Refused hides[] = {
      {"[true,false,true]", "trailing characters", "invalid length 3, expected fewer elements in array"},
      {R"({"totals":null})", "invalid type: null, expected a boolean"},
      {"[1]", "invalid type: integer `1`, expected a boolean"},
      {"true", "invalid type: boolean `true`, expected struct Hide"},
  };
  for (const Refused& c : hides) expect_refused<Hide>(c);

  // Leaves the object open so that each string below can end it with its own z or hidden member.
  const std::string_view head = R"({"id":"b1","kind":"spacer","x":0,"y":0,"w":10,"h":10)";
  // These strings are named because a Refused case stores only views. A temporary built inside the
  // table would be gone before the loop reads it.
  const std::string no_z = std::string(head) + "}";
  const std::string fraction_z = std::string(head) + R"(,"z":1.5})";
  // One more than the largest signed 32-bit integer, 2147483647. The fault is "invalid value",
  // since the number is an integer out of range, whereas 1.5 above is "invalid type".
  const std::string wide_z = std::string(head) + R"(,"z":2147483648})";
  const std::string null_hidden = std::string(head) + R"(,"z":1,"hidden":null})";
  const std::string null_x = R"({"id":"b1","kind":"rule","x":null,"y":0,"w":10,"h":10,"z":1})";
  const Refused blocks[] = {
      {no_z, "missing field `z`"},
      {fraction_z, "invalid type: floating point `1.5`, expected i32"},
      {wide_z, "invalid value: integer `2147483648`, expected i32"},
      {null_hidden, "invalid type: null, expected a boolean"},
      {null_x, "invalid type: null, expected f64"},
      {R"(["b1","rule",0,0,100,2])", "invalid length 6, expected struct Block with 11 elements"},
      {R"(["b1","rule",0,0,100,2,5,"first",null,false,{},1])", "trailing characters",
       "invalid length 12, expected fewer elements in array"},
      {R"({"id":"b1","kind":"rule","x":"0","y":0,"w":10,"h":10,"z":1})", R"(invalid type: string "0", expected f64)"},
  };
  for (const Refused& c : blocks) expect_refused<Block>(c);

  // The long array has fifteen entries for a record of fourteen members. Its seventh entry is an
  // empty object because labels refuses null, and a null there would raise a different fault
  // before the length was reached.
  const Refused props[] = {
      {R"({"labels":null})", "invalid type: null, expected a map"},
      {R"({"labels":{"heading":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"labels":{"heading":null}})", "invalid type: null, expected a string"},
      {R"({"text":null,"text":"a"})", "duplicate field `text`", "", true},
      {R"({"fields":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"bold":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {"[null,null,null,null,null,null,{},null,null,null,null,null,null,null,null]", "trailing characters",
       "invalid length 15, expected fewer elements in array"},
      {"1", "invalid type: integer `1`, expected struct Props"},
  };
  for (const Refused& c : props) expect_refused<Props>(c);
}

TEST(LayoutJson, LayoutFaults) {
  // Faults inside nested records and maps keep the wording they have on their own. When several
  // required members are missing, as v and dir are in the second case, the one declared first is
  // reported. For v, a number written with an exponent counts as floating point, so 1e2 is refused
  // although it equals 100, and -1 fails on range instead of type.
  const Refused layouts[] = {
      {R"({"v":1,"grid_mm":2,"dir":"ltr"})", "missing field `blocks`"},
      {R"({"grid_mm":2,"blocks":[]})", "missing field `v`"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[],"check_code":null})", "invalid type: null, expected a boolean"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[],"header":null})", "invalid type: null, expected struct Band"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[],"second_texts":null})", "invalid type: null, expected a map"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[],"second_texts":{"title":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"v":-1,"grid_mm":2,"dir":"ltr","blocks":[]})", "invalid value: integer `-1`, expected u32"},
      {R"({"v":1.5,"grid_mm":2,"dir":"ltr","blocks":[]})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"v":1e2,"grid_mm":2,"dir":"ltr","blocks":[]})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"v":4294967296,"grid_mm":2,"dir":"ltr","blocks":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"v":1,"grid_mm":2,"dir":"LTR","blocks":[]})", "unknown variant `LTR`, expected `ltr` or `rtl`"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":{}})", "invalid type: map, expected a sequence"},
      {R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[1]})", "invalid type: integer `1`, expected struct Block"},
      {R"([1,null,2,"ltr",null,[0,"","left",0],[0,"","left",0]])",
       "invalid length 7, expected struct Layout with 16 elements"},
      {"[1]", "invalid length 2, expected struct Layout with 16 elements"},
      {R"([1,null,2])", "invalid length 3, expected struct Layout with 16 elements"},
      {R"([1,null,2,"ltr",null,null,null,[]])", "invalid type: null, expected struct Band"},
      {R"([1,null,2,"ltr",null,[0,"","left",0],[0,"","left",0],[],[],null,false,false,false,null,{},null,0])",
       "trailing characters", "invalid length 17, expected fewer elements in array"},
      {R"("rtl")", R"(invalid type: string "rtl", expected struct Layout)"},
  };
  for (const Refused& c : layouts) expect_refused<Layout>(c);

  // Columns count from 1. The first object fills columns 1 to 43 and a space follows, so the error
  // points at the second opening brace in column 45.
  const std::string_view trailing = R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[]} {})";
  auto t = read_layout_from_json_text(trailing);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "trailing characters at line 1 column 45");
  // Here the position is the closing quote of the repeated key, so the reader refuses the name
  // before it looks at the value.
  auto d = read_layout_from_json_text(R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[],"dir":"ltr"})");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "duplicate field `dir` at line 1 column 48");
}

// A layout holding a number that is not finite would be written with null in
// its place and could no longer be read back; no road may yield one.
TEST(LayoutJson, NonFiniteNumbersAreRefusedOnEveryRoad) {
  // A double ends near 1.8e308, so 1e400 has no finite value. The error points at column 18, the
  // first digit of the number. The value parser refuses such a number too, however deep it lies,
  // so a parsed tree does not start out with one.
  const std::string huge = R"({"v":1,"grid_mm":1e400,"dir":"ltr","blocks":[]})";
  auto t = read_layout_from_json_text(huge);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "number out of range at line 1 column 18");
  EXPECT_FALSE(read_layout_from_json_bytes(bytes_of(huge)));
  EXPECT_FALSE(json::parse_value(R"({"layout":[1,null,-1e400]})"));

  // A value tree built in memory can still carry one.
  auto value = json::parse_value(R"({"layout":{"v":1,"grid_mm":2,"dir":"ltr","blocks":[)"
                                 R"(["b1","rule",0,0,100,2,5],["b2","rule",0,0,100,2,5]]}})");
  ASSERT_TRUE(value);
  // This is a reference into the tree, so the change below also reaches the command argument that
  // is decoded from the same tree further down.
  json::Value& layout_value = value->members()[0].second;
  for (auto& [key, member] : layout_value.members()) {
    if (key == "blocks") {
      // Both blocks are in positional form, where the order is id, kind, x, y, w. Item 4 of the
      // second block is therefore its width, which the error calls blocks[1].w although the input
      // has no such key.
      member.items()[1].items()[4] = json::Value(json::Number::flt(std::numeric_limits<double>::infinity()));
    }
  }
  auto v = deserialize_layout_from_value(layout_value);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "non-finite number in layout member `blocks[1].w`");
  json::Args args("validate_layout", *value);
  // The argument decoder puts the argument and command names in front and passes the reader's own
  // message on unchanged.
  auto arg = decode_validate_layout_arg(args);
  ASSERT_FALSE(arg);
  EXPECT_EQ(arg.error().message,
            "invalid args `layout` for command `validate_layout`: non-finite number in layout member `blocks[1].w`");

  // What a writer makes of one does not read back.
  Layout bad = build_builtin_layout(BuiltinType::blank, std::nullopt);
  // The writer turns a number that is not finite into null and reports nothing. For the optional
  // size_pt that null reads back as absent, so the value is silently lost.
  bad.blocks[0].props.size_pt = std::numeric_limits<double>::quiet_NaN();
  const std::string written = write_layout_json(bad);
  EXPECT_NE(written.find(R"("size_pt":null)"), std::string::npos);
  auto reread = read_layout_from_json_text(written);
  ASSERT_TRUE(reread);  // an optional float given as null is absent
  EXPECT_FALSE(reread->blocks[0].props.size_pt);
  // grid_mm is required, so the null written in its place makes the text unreadable, whereas the
  // null for size_pt was accepted.
  bad.grid_mm = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(read_layout_from_json_text(write_layout_json(bad)));
}

TEST(LayoutJson, CommandArgumentDecoders) {
  // A lambda that returns a value cannot use ASSERT, which needs a void function. It records the
  // failure with EXPECT and returns a null value, so the test goes on without dereferencing an
  // empty result.
  auto args_of = [](std::string_view text) {
    auto v = json::parse_value(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
  };
  const std::string layout = R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[]})";
  // The same layout is given once as an object and once as an array of eight elements that stops
  // at blocks, so the two decoders must return equal records.
  const json::Value good = args_of(R"({"layout":)" + layout + R"(,"layoutOverride":[1,null,2,"ltr",null,)"
                                   R"([0,"","left",0],[0,"","left",0],[]]})");
  auto validate = decode_validate_layout_arg(json::Args("validate_layout", good));
  ASSERT_TRUE(validate) << validate.error().message;
  EXPECT_EQ(validate->grid_mm, 2.0);
  auto override_ = decode_layout_override_arg(json::Args("render_preview", good));
  ASSERT_TRUE(override_) << override_.error().message;
  // The result has two layers: the outer one tells whether decoding worked, the inner one whether
  // an override was given. Both must be tested before the layout is read.
  ASSERT_TRUE(*override_);
  EXPECT_EQ(**override_, *validate);

  // A missing key and an explicit null both mean that there is no override. That is a success with
  // an empty inner value, not an error.
  for (std::string_view none : {"{}", R"({"layoutOverride":null})"}) {
    const json::Value v = args_of(none);
    auto r = decode_layout_override_arg(json::Args("render_preview", v));
    ASSERT_TRUE(r) << none;
    EXPECT_FALSE(*r) << none;
  }

  struct Case {
    std::string_view args;
    std::string_view error;
  };
  // Unlike the override, this argument is required. A missing key has a message of its own, which
  // names the command a second time after the usual prefix, while the other cases pass on the
  // layout reader's wording.
  const Case validate_errors[] = {
      {"{}", "invalid args `layout` for command `validate_layout`: command validate_layout missing required key layout"},
      {R"({"layout":5})", "invalid args `layout` for command `validate_layout`: invalid type: integer `5`, expected struct Layout"},
      {R"({"layout":"x"})",
       R"(invalid args `layout` for command `validate_layout`: invalid type: string "x", expected struct Layout)"},
      {R"({"layout":{"v":1,"dir":"ltr","blocks":[]}})",
       "invalid args `layout` for command `validate_layout`: missing field `grid_mm`"},
  };
  for (const Case& c : validate_errors) {
    const json::Value v = args_of(c.args);
    auto r = decode_validate_layout_arg(json::Args("validate_layout", v));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error);
  }
  // Only a missing key or null counts as no override. A value of any other wrong type is still an
  // error, so a malformed override is not quietly dropped.
  const json::Value wrong = args_of(R"({"layoutOverride":true})");
  auto r = decode_layout_override_arg(json::Args("render_preview", wrong));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "invalid args `layoutOverride` for command `render_preview`: invalid type: boolean `true`, expected struct Layout");
}

// The value holds the name itself, not JSON text that contains it. A string with its own quotation
// marks is looked up with them and fails as an unknown variant, which would catch a caller that
// encodes the name twice.
TEST(LayoutJson, ProfileColumnsReadTheirBareNames) {
  auto ymd = deserialize_date_style_from_owned_value(json::Value(std::string("ymd")));
  ASSERT_TRUE(ymd);
  EXPECT_EQ(*ymd, DateStyle::ymd);
  auto quoted = deserialize_date_style_from_owned_value(json::Value(std::string("\"ymd\"")));
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message, "unknown variant `\"ymd\"`, expected one of `ymd`, `dmy`, `mdy`, `d_month_yyyy`");
  EXPECT_EQ(date_style_to_json_value(DateStyle::d_month_yyyy), json::Value(std::string("d_month_yyyy")));
  auto letter = deserialize_paper_from_owned_value(json::Value(std::string("Letter")));
  ASSERT_TRUE(letter);
  EXPECT_EQ(*letter, Paper::Letter);
  EXPECT_FALSE(deserialize_paper_from_owned_value(json::Value(std::string("letter"))));
  // A default-constructed value is null, and these readers have no default to fall back on, so an
  // empty column must be handled before the call.
  EXPECT_FALSE(deserialize_paper_from_owned_value(json::Value()));
}

// Optional members appear only when set, so an overflow carries the two heights and no field,
// while an empty field carries a name and message but no heights. The page is written second
// although the initialiser has it after natural_h, so the written order is not the struct's order.
// An infinite natural_h becomes null.
TEST(LayoutIssueJson, FindingsAndPlacesAreWrittenAsThePageReadsThem) {
  EXPECT_EQ(write_layout_issue_json({.code = LayoutIssueCode::overflow, .block_id = "b6", .needed_pt = 380.5, .have_pt = 364}),
            R"({"code":"overflow","block_id":"b6","needed_pt":380.5,"have_pt":364.0})");
  EXPECT_EQ(write_layout_issue_json({.code = LayoutIssueCode::empty_field, .block_id = "b3", .field = "phone", .message = "m"}),
            R"({"code":"empty_field","block_id":"b3","field":"phone","message":"m"})");
  EXPECT_EQ(json::to_json(std::vector<LayoutIssue>{{.code = LayoutIssueCode::no_blocks}}), R"([{"code":"no_blocks"}])");
  EXPECT_EQ(write_layout_issue_code_json(LayoutIssueCode::after_table_without_table), R"("after_table_without_table")");
  EXPECT_EQ(write_block_rect_json({.block_id = "b2", .x = 300, .y = 36.5, .w = 259, .h = 34,
                                   .natural_h = std::numeric_limits<double>::infinity(), .page = 2}),
            R"({"block_id":"b2","page":2,"x":300.0,"y":36.5,"w":259.0,"h":34.0,"natural_h":null})");
}

// Only field is left out when absent. Value is written even when it is an empty string, so a
// consumer can rely on row, code and value being there. An empty list gives an empty array.
TEST(BatchProblemJson, MembersInOrderAndFieldLeftOutWhenAbsent) {
  EXPECT_EQ(serialize_batch_problems({}), "[]");
  EXPECT_EQ(serialize_batch_problems({{.row = 0, .code = BatchProblemCode::too_many_rows, .value = "501"},
                                      {.row = 3, .field = BatchField::issue_date, .code = BatchProblemCode::bad_date,
                                       .value = "31/02/\"24\""},
                                      {.row = 4, .field = BatchField::party_name, .code = BatchProblemCode::missing_name}}),
            R"([{"row":0,"code":"too_many_rows","value":"501"},)"
            R"({"row":3,"field":"issue_date","code":"bad_date","value":"31/02/\"24\""},)"
            R"({"row":4,"field":"party_name","code":"missing_name","value":""}])");
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kind");
  w.string("refused");
  w.key("problems");
  // This overload writes the array into a Writer that is already in use. The caller must write the
  // key first, and the braces of the surrounding object stay the caller's job.
  serialize_batch_problems(w, {{.row = 0, .code = BatchProblemCode::no_rows}});
  w.end_object();
  EXPECT_EQ(out, R"({"kind":"refused","problems":[{"row":0,"code":"no_rows","value":""}]})");
}

}  // namespace
}  // namespace quorvane
