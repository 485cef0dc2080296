/*
 * Turns document types and built-in kinds into JSON and back, chiefly through the generic codec.
 * The byte readers decode a DocType directly; the parsed-value reader and the save_type argument
 * decode a CheckedDocType, whose codec also checks the layout's numbers, and then move the plain
 * type out. Nothing is kept between calls.
 */
#include "model/doctype_json.h"

#include <utility>

#include "model/layout_json.h"

namespace quorvane {

namespace {

// A type as a command argument: read like any type, then its layout's
// numbers are checked, so that the frame wraps a refusal like any other
// reading error.
struct CheckedDocType {
  DocType type;
};

}  // namespace

template <>
struct json::Codec<CheckedDocType> {
  static void write(Writer& w, const CheckedDocType& v) { json::write(w, v.type); }
  static JsonResult<CheckedDocType> from_value(const Value& v, Road road) {
    auto type = decode_value<DocType>(v, road);
    if (!type) return unexpected(std::move(type).error());
    // Must come before the move below, which leaves the decoded type's members with unspecified
    // content.
    QV_TRY(refuse_non_finite_layout(type->layout));
    return CheckedDocType{std::move(*type)};
  }
};

std::string write_doc_type_json(const DocType& type) { return json::to_json(type); }

std::string write_doc_type_pretty_json(const DocType& type, int level) { return json::to_pretty_json(type, level); }

json::JsonResult<DocType> read_doc_type_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<DocType>(bytes);
}

json::JsonResult<std::vector<DocType>> read_doc_type_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<DocType>>(bytes);
}

json::JsonResult<DocType> deserialize_doc_type_from_value(const json::Value& value) {
  auto checked = json::from_value<CheckedDocType>(value);
  if (!checked) return unexpected(std::move(checked).error());
  // The member is not a local variable, so without std::move the returned type would be a copy.
  return std::move(checked->type);
}

json::JsonResult<DocType> decode_save_type_arg(const json::Args& args) {
  // Asking for a plain DocType here would read the same members but skip the layout check.
  auto checked = args.required<CheckedDocType>("docType");
  if (!checked) return unexpected(std::move(checked).error());
  return std::move(checked->type);
}

std::string write_builtin_type_json(BuiltinType kind) { return json::to_json(kind); }

json::Value builtin_type_to_json_value(BuiltinType kind) { return json::Value(std::string(enum_name(kind))); }

json::JsonResult<BuiltinType> deserialize_builtin_type_command_value(const json::Value& value) {
  return json::from_value<BuiltinType>(value);
}

json::JsonResult<BuiltinType> decode_preset_layout_arg(const json::Args& args) {
  return args.required<BuiltinType>("builtin");
}

}  // namespace quorvane
