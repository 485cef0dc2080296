#pragma once
// The named JSON operations of document types and of the built-in kinds. The
// form itself is declared with the record (model/doctype.h); any json::
// operation over a DocType gives the same text and errors as these. Readers
// fail with a JSON error and return nothing partial; the bytes readers'
// errors end with " at line L column C". All are pure and may run on any
// thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "json/args.h"
#include "json/codec.h"
#include "json/value.h"
#include "model/doctype.h"

namespace quorvane {

// The compact object (get_type; list_types answers an array of them) and the
// pretty object standing at `level` (the elements of a pack's "types.json").
std::string write_doc_type_json(const DocType& type);
std::string write_doc_type_pretty_json(const DocType& type, int level = 0);

// One type, or the whole array of a pack's "types.json" (the first element
// that fails fails the list). Strings must be valid UTF-8.
json::JsonResult<DocType> read_doc_type_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<DocType>> read_doc_type_list_from_json_bytes(std::span<const std::uint8_t> bytes);

// A type from a parsed value, object or array; any other kind fails with
// "invalid type: ..., expected struct DocType". A layout number that is not
// finite fails naming its member.
json::JsonResult<DocType> deserialize_doc_type_from_value(const json::Value& value);

// The save_type argument "docType", required; errors are the command frame's
// "invalid args `docType` for command `...`: ..." text.
json::JsonResult<DocType> decode_save_type_arg(const json::Args& args);

// The kind's name as a JSON string ("credit_note" with its quotes), and as a
// string value whose text the doc_types column builtin holds.
std::string write_builtin_type_json(BuiltinType kind);
json::Value builtin_type_to_json_value(BuiltinType kind);

// A kind from a parsed value: its name, or a one-member object naming it
// with null as the value.
json::JsonResult<BuiltinType> deserialize_builtin_type_command_value(const json::Value& value);

// The preset_layout argument "builtin", required; errors as for "docType".
json::JsonResult<BuiltinType> decode_preset_layout_arg(const json::Args& args);

}  // namespace quorvane
