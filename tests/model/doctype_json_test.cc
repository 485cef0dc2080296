/*
 * Pins how document types and built-in type names are read from and written to JSON. Type records
 * go through two readers, one taking raw bytes and one taking a parsed value tree, and the tests
 * hold both to the same records and, where possible, the same error wording. Small helpers build
 * the input text around one minimal layout, so a case shows just the member it is about. Command
 * arguments are decoded on top of the value reader's rules, with the argument and command named in
 * front of the error.
 */
#include "model/doctype_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/builtin_layouts.h"
#include "model/layout_json.h"

namespace quorvane {
namespace {

// Returns a view, not a copy, so the string must outlive the read. A temporary passed in the same
// expression lives long enough.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string without_position(const std::string& message) {
  // Searches from the end, so only the last such phrase and what follows it are cut. A message
  // without a position comes back unchanged.
  const auto at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

const std::string kLayout = R"({"v":1,"grid_mm":2,"dir":"ltr","blocks":[]})";
// Differs from `kLayout` because the writer also puts out members that the input left to their
// defaults, such as the header, footer and `hide`. It must stay below `kLayout`, since globals in
// one source file are initialised in the order of their definition.
const std::string kLayoutCompact = write_layout_json(*read_layout_from_json_text(kLayout));

// The seven members a type cannot do without, around `extra` members.
std::string type_with(std::string_view extra) {
  // `extra` is pasted in directly before `"layout"`, so it must be empty or end with a comma.
  return R"({"id":"t1","profile_id":"p1","name":"Invoice","number_prefix":"INV-{{yyyy}}-","next_number":7,)"
         R"("purpose":"sales",)" +
         std::string(extra) + R"("layout":)" + kLayout + "}";
}

// Sets each optional member and picks values that strain the format: a negative next number, the
// largest 32-bit unsigned `pad` (4294967295), and notes with a line break and quotes that need
// escaping.
DocType full_type() {
  return DocType{.id = "8c1f6a52-3f0e-4b7a-9d43-2f6f1c0b9e11",
                 .profile_id = "p1",
                 .name = "Facture",
                 .number_prefix = "F{{yy}}-",
                 .next_number = -4,
                 .purpose = Purpose::credit,
                 .reset_yearly = true,
                 .last_alloc_year = 2025,
                 .pad = 4294967295u,
                 .recurring = Recurring{.interval = RecurInterval::month, .next_run_date = "2026-01-31",
                                        .create_as_issued = true},
                 .default_notes = "Merci\n\"vite\"",
                 .layout = build_localized_builtin_layout(BuiltinType::invoice, Paper::Letter, "fr")};
}

TEST(DocTypeJson, RequiredMembersAloneReadAndWriteBack) {
  const std::string text = type_with("");
  auto type = read_doc_type_from_json_bytes(bytes_of(text));
  ASSERT_TRUE(type) << type.error().message;
  EXPECT_FALSE(type->reset_yearly);
  // These are tests for presence, not for value: a `pad` of 0 would count as set.
  EXPECT_FALSE(type->last_alloc_year || type->pad || type->recurring || type->default_notes);
  // `reset_yearly` is written although the input lacked it, because it is a plain flag with a
  // default of false. The four empty optionals are left out.
  EXPECT_EQ(write_doc_type_json(*type),
            R"({"id":"t1","profile_id":"p1","name":"Invoice","number_prefix":"INV-{{yyyy}}-","next_number":7,)"
            R"("purpose":"sales","reset_yearly":false,"layout":)" + kLayoutCompact + "}");
  // Header and footer share this text as both are at their defaults. Layout measures are written
  // with a decimal point even when whole, so an input of 2 comes back as 2.0.
  const std::string band =
      "{\n      \"h_pt\": 0.0,\n      \"text\": \"\",\n      \"align\": \"left\",\n      \"size_pt\": 0.0\n    }";
  EXPECT_EQ(write_doc_type_pretty_json(*type),
            "{\n  \"id\": \"t1\",\n  \"profile_id\": \"p1\",\n  \"name\": \"Invoice\",\n"
            "  \"number_prefix\": \"INV-{{yyyy}}-\",\n  \"next_number\": 7,\n  \"purpose\": \"sales\",\n"
            "  \"reset_yearly\": false,\n  \"layout\": {\n    \"v\": 1,\n    \"grid_mm\": 2.0,\n"
            "    \"dir\": \"ltr\",\n    \"header\": " + band + ",\n    \"footer\": " + band +
            ",\n    \"blocks\": [],\n    \"hide\": {\n      \"totals\": false,\n      \"prices\": false\n    }\n  }\n}");

  // Nulls for the optional members, and members the record does not know.
  auto same = read_doc_type_from_json_bytes(bytes_of(type_with(
      R"("last_alloc_year":null,"pad":null,"recurring":null,"default_notes":null,"builtin":"invoice",)"
      R"("archived":1,"sort_order":[{"x":null}],"Name":"other",)")));
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(*same, *type);
}

TEST(DocTypeJson, EveryMemberIsWrittenInOrderAndReadsBackOnEveryRoad) {
  const DocType type = full_type();
  const std::string compact = write_doc_type_json(type);
  // The comparison stops just inside the layout. The rest of the layout text is covered by the
  // round trips below.
  EXPECT_TRUE(compact.starts_with(
      R"({"id":"8c1f6a52-3f0e-4b7a-9d43-2f6f1c0b9e11","profile_id":"p1","name":"Facture",)"
      R"("number_prefix":"F{{yy}}-","next_number":-4,"purpose":"credit","reset_yearly":true,)"
      R"("last_alloc_year":2025,"pad":4294967295,)"
      R"("recurring":{"interval":"month","next_run_date":"2026-01-31","create_as_issued":true},)"
      R"("default_notes":"Merci\n\"vite\"","layout":{"v":1,"paper":"Letter",)"))
      << compact;
  // Two texts and two readers make four round trips, and each must give back the full record.
  for (const std::string& text : {compact, write_doc_type_pretty_json(type, 1)}) {
    auto b = read_doc_type_from_json_bytes(bytes_of(text));
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(*b, type);
    auto value = json::parse_value(text);
    ASSERT_TRUE(value);
    auto v = deserialize_doc_type_from_value(*value);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v, type);
  }

  // The positional form holds exactly the twelve members.
  const std::string array = R"(["t1","p1","Invoice","INV-",7,{"sales":null},false,null,null,null,null,)" + kLayout + "]";
  auto positional = read_doc_type_from_json_bytes(bytes_of(array));
  ASSERT_TRUE(positional) << positional.error().message;
  // Leaves out `reset_yearly`, while the array has to state it as false to keep its place. Equal
  // results confirm the default.
  auto by_name = read_doc_type_from_json_bytes(bytes_of(
      R"({"id":"t1","profile_id":"p1","name":"Invoice","number_prefix":"INV-","next_number":7,"purpose":"sales","layout":)" +
      kLayout + "}"));
  ASSERT_TRUE(by_name);
  EXPECT_EQ(*positional, *by_name);
}

TEST(DocTypeJson, TypesOfAPackReadAsOneList) {
  std::vector<DocType> types{full_type(), full_type()};
  types[1].id = "t2";
  // Makes the two entries differ in their optionals, so a reader that carried state from one
  // element to the next would be noticed.
  types[1].recurring.reset();
  const std::string pretty = json::to_pretty_json(types);
  auto list = read_doc_type_list_from_json_bytes(bytes_of(pretty));
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(*list, types);
  EXPECT_TRUE(read_doc_type_list_from_json_bytes(bytes_of("[]"))->empty());

  // The first entry is good and the second has a negative `pad`. The read as a whole fails, with
  // the fault of the bad entry and no partial list.
  const std::string broken = "[" + type_with("") + "," + type_with(R"("pad":-1,)") + "]";
  auto refused = read_doc_type_list_from_json_bytes(bytes_of(broken));
  ASSERT_FALSE(refused);
  EXPECT_EQ(without_position(refused.error().message), "invalid value: integer `-1`, expected u32");
}

// One faulty text with the errors expected from the two readers. An empty `value_error` means both
// must word the fault alike.
struct Refused {
  std::string json;
  std::string_view error;        // the bytes reader, position left off
  std::string_view value_error{};  // the value reader, when it words the fault otherwise
  bool bytes_only = false;         // a parsed value keeps one member per key
};

TEST(DocTypeJson, Faults) {
  // Holds the first six required members, so `layout` is the one reported.
  const std::string seven_and_layout_missing =
      R"({"id":"t1","profile_id":"p1","name":"n","number_prefix":"","next_number":1,"purpose":"sales"})";
  const std::string eleven = R"(["t1","p1","n","",1,"sales",false,null,null,null,null])";
  // Twelve valid elements and one more, to show what the readers do with a surplus.
  const std::string thirteen = R"(["t1","p1","n","",1,"sales",false,null,null,null,null,)" + kLayout + ",null]";
  // The number cases lie one step outside the range: -1 and 4294967296 for u32, 2147483648 for
  // i32, 9223372036854775808 for i64. A fraction is refused even if whole, as with 2.0.
  // `reset_yearly` may be absent but not null. When several members are missing, the first in
  // record order is named: without `purpose` and `layout` it is `purpose`. For thirteen elements
  // the wording differs, as the bytes reader takes twelve and then meets leftover text, while the
  // value reader knows the full length.
  const Refused cases[] = {
      {type_with(R"("pad":-1,)"), "invalid value: integer `-1`, expected u32"},
      {type_with(R"("pad":4294967296,)"), "invalid value: integer `4294967296`, expected u32"},
      {type_with(R"("pad":2.0,)"), "invalid type: floating point `2.0`, expected u32"},
      {type_with(R"("last_alloc_year":2147483648,)"), "invalid value: integer `2147483648`, expected i32"},
      {type_with(R"("reset_yearly":null,)"), "invalid type: null, expected a boolean"},
      {type_with(R"("recurring":{"interval":"fortnight","next_run_date":"2026-01-01","create_as_issued":false},)"),
       "unknown variant `fortnight`, expected one of `week`, `month`, `year`"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":1.5,"purpose":"sales","layout":)" +
           kLayout + "}",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":9223372036854775808,)"
       R"("purpose":"sales","layout":)" + kLayout + "}",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":1,"purpose":"Sales","layout":)" +
           kLayout + "}",
       "unknown variant `Sales`, expected one of `sales`, `estimate`, `credit`, `purchase`, `other`"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":1,"purpose":{"sales":1},"layout":)" +
           kLayout + "}",
       "invalid type: integer `1`, expected unit"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":1,"purpose":{},"layout":)" + kLayout + "}",
       "expected value", "invalid value: map, expected map with a single key"},
      {seven_and_layout_missing, "missing field `layout`"},
      {R"({"id":"t","profile_id":"p","name":"n","number_prefix":"","next_number":1})", "missing field `purpose`"},
      {R"({"id":"t","profile_id":"p","Name":"n","number_prefix":"","next_number":1,"purpose":"sales","layout":)" +
           kLayout + "}",
       "missing field `name`"},
      {type_with(R"("name":"Invoice",)"), "duplicate field `name`", "", true},
      {eleven, "invalid length 11, expected struct DocType with 12 elements"},
      {thirteen, "trailing characters", "invalid length 13, expected fewer elements in array"},
      {R"("t1")", R"(invalid type: string "t1", expected struct DocType)"},
  };
  for (const Refused& c : cases) {
    auto b = read_doc_type_from_json_bytes(bytes_of(c.json));
    ASSERT_FALSE(b) << c.json;
    EXPECT_EQ(without_position(b.error().message), c.error) << c.json;
    // Without this, the repeated-key text would go on to the value reader, which no longer sees
    // the repetition and would accept it.
    if (c.bytes_only) continue;
    auto value = json::parse_value(c.json);
    ASSERT_TRUE(value) << c.json;
    auto v = deserialize_doc_type_from_value(*value);
    ASSERT_FALSE(v) << c.json;
    EXPECT_EQ(v.error().message, c.value_error.empty() ? c.error : c.value_error) << c.json;
  }
}

TEST(DocTypeJson, SaveTypeArgument) {
  // The argument may be positional too. The 3 is in ninth place, which is `pad`.
  const json::Value array_arg = *json::parse_value(
      R"({"docType":["t1","p1","n","",1,"other",true,null,3,null,"notes",)" + kLayout + "]}");
  auto type = decode_save_type_arg(json::Args("save_type", array_arg));
  ASSERT_TRUE(type) << type.error().message;
  EXPECT_EQ(type->purpose, Purpose::other);
  EXPECT_EQ(type->pad, 3u);

  struct Case {
    std::string args;
    std::string_view error;
  };
  // A missing key and a value of the wrong kind both start with the argument and the command, but
  // the missing key has its own sentence after that.
  const Case cases[] = {
      {R"({"docType":"t1"})", R"(invalid args `docType` for command `save_type`: invalid type: string "t1", expected struct DocType)"},
      {R"({"docType":5})", "invalid args `docType` for command `save_type`: invalid type: integer `5`, expected struct DocType"},
      {"{}", "invalid args `docType` for command `save_type`: command save_type missing required key docType"},
  };
  for (const Case& c : cases) {
    const json::Value v = *json::parse_value(c.args);
    auto r = decode_save_type_arg(json::Args("save_type", v));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error);
  }

  // A layout number that is not finite, in a value tree built in memory.
  json::Value spoiled = *json::parse_value(R"({"docType":)" + type_with("") + "}");
  // JSON text has no spelling for infinity, so the tree is parsed first and then altered.
  // `docType` is the sole member at the top, hence index 0.
  for (auto& [key, member] : spoiled.members()[0].second.members()) {
    if (key != "layout") continue;
    for (auto& [lkey, lmember] : member.members()) {
      if (lkey == "grid_mm") lmember = json::Value(json::Number::flt(-std::numeric_limits<double>::infinity()));
    }
  }
  auto r = decode_save_type_arg(json::Args("save_type", spoiled));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid args `docType` for command `save_type`: non-finite number in layout member `grid_mm`");
  // The plain value reader refuses the same tree, so the check does not depend on going through
  // the command argument.
  EXPECT_FALSE(deserialize_doc_type_from_value(spoiled.members()[0].second));
}

TEST(BuiltinTypeJson, NamesReadBackAndStrangersAreRefused) {
  // Walks the enum itself, so a kind added later is tested without touching this loop.
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    const json::Value name = builtin_type_to_json_value(kind);
    ASSERT_TRUE(name.is_string());
    EXPECT_EQ(write_builtin_type_json(kind), "\"" + name.as_string() + "\"");
    EXPECT_EQ(deserialize_builtin_type_command_value(name).value(), kind);
    // The same name as a map with one key and a null value must read as the same kind.
    const json::Value object(json::Value::Object{{name.as_string(), json::Value()}});
    EXPECT_EQ(deserialize_builtin_type_command_value(object).value(), kind);
  }
  // The loop would pass with any spelling that is used consistently. This line and the next fix
  // actual names, among them the underscore in `credit_note`.
  EXPECT_EQ(builtin_type_to_json_value(BuiltinType::credit_note), json::Value(std::string("credit_note")));
  EXPECT_EQ(json::to_json(std::vector<BuiltinType>{BuiltinType::letter, BuiltinType::certificate}),
            R"(["letter","certificate"])");

  struct Case {
    std::string_view args;
    std::string_view error;
  };
  // Covers a hyphen in place of the underscore, a map with two keys, a map whose value is not
  // null, a number, and an argument under another key. Each is refused with its own reason after
  // the shared opening.
  const Case cases[] = {
      {R"({"builtin":"credit-note"})",
       "invalid args `builtin` for command `preset_layout`: unknown variant `credit-note`, expected one of `invoice`, "
       "`estimate`, `credit_note`, `delivery_note`, `payment_receipt`, `purchase_order`, `blank`, `letter`, "
       "`certificate`"},
      {R"({"builtin":{"letter":null,"blank":null}})",
       "invalid args `builtin` for command `preset_layout`: invalid value: map, expected map with a single key"},
      {R"({"builtin":{"letter":false}})",
       "invalid args `builtin` for command `preset_layout`: invalid type: boolean `false`, expected unit"},
      {R"({"builtin":3})", "invalid args `builtin` for command `preset_layout`: invalid type: integer `3`, expected string or map"},
      {R"({"kind":"letter"})", "invalid args `builtin` for command `preset_layout`: command preset_layout missing required key builtin"},
  };
  for (const Case& c : cases) {
    const json::Value v = *json::parse_value(c.args);
    auto r = decode_preset_layout_arg(json::Args("preset_layout", v));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error);
  }
  const json::Value ok = *json::parse_value(R"({"builtin":{"purchase_order":null}})");
  EXPECT_EQ(decode_preset_layout_arg(json::Args("preset_layout", ok)).value(), BuiltinType::purchase_order);
}

}  // namespace
}  // namespace quorvane
