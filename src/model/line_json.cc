/*
 * Codes the JSON form of Discount by hand and hands the other records to the toolkit's generic
 * calls. A Discount is returned only once both its tag and its value have been read; the first
 * failure ends the read. The two list encoders drive a writer over a local string, while the
 * remaining functions are single calls that pass the toolkit's result or error straight back.
 */
#include "model/line_json.h"

#include <optional>

namespace quorvane {

namespace {

// The order matters: write() picks index 0 for Rate and 1 for Fixed. The unknown-variant error
// receives the same list.
constexpr std::array<std::string_view, 2> kDiscountKinds{"rate", "fixed"};

json::JsonResult<Discount::Kind> read_discount_tag(const json::Value& v) {
  if (!v.is_string())
    return unexpected(json::invalid_type(json::describe(v), "variant identifier"));
  const std::string& name = v.as_string();
  if (name == "rate") return Discount::Kind::Rate;
  if (name == "fixed") return Discount::Kind::Fixed;
  return unexpected(json::unknown_variant(name, kDiscountKinds));
}

// Used when an array stops after its tag, so the error can name the variant that was already
// recognised.
std::string_view variant_expecting(Discount::Kind kind) {
  return kind == Discount::Kind::Rate ? "struct variant Discount::Rate with 1 element"
                                      : "struct variant Discount::Fixed with 1 element";
}

}  // namespace

void json::Codec<Discount>::write(Writer& w, const Discount& d) {
  w.begin_object();
  w.key("kind");
  w.string(kDiscountKinds[d.kind == Discount::Kind::Rate ? 0 : 1]);
  w.key("value");
  w.int64(d.value);
  w.end_object();
}

json::JsonResult<Discount> json::Codec<Discount>::from_value(const Value& v, Road road) {
  if (v.is_object()) {
    // Step 1: the tag, the other members set aside in their order.
    std::optional<Discount::Kind> kind;
    std::vector<const Value::Member*> rest;
    // Members with other names are set aside too and skipped in step 2, so
    // {"note":1,"value":5,"kind":"rate"} reads as a Rate of 5.
    for (const Value::Member& m : v.members()) {
      if (m.first != "kind") {
        rest.push_back(&m);
        continue;
      }
      // A repeated tag is refused before its content is read, even when both agree.
      if (kind) return unexpected(duplicate_field("kind"));
      QV_ASSIGN_OR_RETURN(kind, read_discount_tag(m.second));
    }
    if (!kind) return unexpected(missing_field("kind"));
    // Step 2: the variant's one field.
    std::optional<std::int64_t> value;
    for (const Value::Member* m : rest) {
      if (m->first != "value") continue;
      if (value) return unexpected(duplicate_field("value"));
      QV_ASSIGN_OR_RETURN(value, decode_value<std::int64_t>(m->second, road));
    }
    if (!value) return unexpected(missing_field("value"));
    return Discount{*kind, *value};
  }
  if (v.is_array()) {
    const Value::Array& items = v.items();
    if (items.empty()) return unexpected(missing_field("kind"));
    QV_ASSIGN_OR_RETURN(const Discount::Kind kind, read_discount_tag(items[0]));
    // Lengths in these errors leave out the tag: ["rate"] reports 0, and ["rate",5,6] reports 2 in
    // the check further down.
    if (items.size() == 1) return unexpected(invalid_length(0, variant_expecting(kind)));
    QV_ASSIGN_OR_RETURN(const std::int64_t value, decode_value<std::int64_t>(items[1], road));
    // Comes after the value is decoded, so a bad second element is reported ahead of surplus ones.
    if (items.size() > 2)
      return unexpected(invalid_length(items.size() - 1, "1 element in sequence"));
    return Discount{kind, value};
  }
  return unexpected(invalid_type(describe(v), "internally tagged enum Discount"));
}

// The writer fills `out`, so the array must be closed before the string is returned; an empty span
// gives an empty array.
std::string encode_line_list_json(std::span<const Line> lines) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const Line& l : lines) json::write(w, l);
  w.end_array();
  return out;
}

json::JsonResult<std::vector<Line>> read_line_list_from_json_text(std::string_view text) {
  return json::from_json_text<std::vector<Line>>(text);
}

json::JsonResult<std::vector<Line>> deserialize_line_list_from_value(const json::Value& v) {
  return json::from_value<std::vector<Line>>(v);
}

std::string write_totals_json(const Totals& totals) { return json::to_json(totals); }

std::string write_totals_pretty_json(const Totals& totals, int level) {
  return json::to_pretty_json(totals, level);
}

json::JsonResult<Totals> read_totals_from_json_text(std::string_view text) {
  return json::from_json_text<Totals>(text);
}

json::JsonResult<Totals> read_totals_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Totals>(bytes);
}

std::string write_line_amounts_parse_json(const LineAmountsParse& parse) {
  return json::to_json(parse);
}

// Built the same way as encode_line_list_json, element by element into one string.
std::string encode_line_amounts_text_list_json(std::span<const LineAmountsText> lines) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const LineAmountsText& l : lines) json::write(w, l);
  w.end_array();
  return out;
}

json::JsonResult<NumberStyle> read_number_style_from_json_text(std::string_view text) {
  return json::from_json_text<NumberStyle>(text);
}

json::JsonResult<NumberStyle> read_number_style_from_json_bytes(
    std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<NumberStyle>(bytes);
}

json::JsonResult<NumberStyle> deserialize_number_style_from_value(const json::Value& v) {
  return json::from_value<NumberStyle>(v);
}

}  // namespace quorvane
