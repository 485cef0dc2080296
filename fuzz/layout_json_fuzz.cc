// Feeds arbitrary bytes to the layout and document-type readers (database
// columns and data-pack members hold outside text). Beyond "no crash, no undefined behaviour":
// the text and bytes readers agree; what reads writes back in both forms and
// reads again to an equal record, the compact text unchanged; the value
// reader agrees with the text reader; and nothing that reads holds a number
// that is not finite.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "json/json.h"
#include "model/doctype.h"
#include "model/doctype_json.h"
#include "model/layout.h"
#include "model/layout_json.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void layout_road(std::string_view text) {
  auto from_text = read_layout_from_json_text(text);
  auto from_bytes = read_layout_from_json_bytes(bytes_of(text));
  check(from_text.has_value() == from_bytes.has_value());
  if (!from_text) {
    check(from_text.error() == from_bytes.error());
    check(!from_text.error().message.empty());
    return;
  }
  const Layout& layout = *from_text;
  check(*from_bytes == layout);
  check(layout_numbers_are_finite(layout));

  const std::string compact = write_layout_json(layout);
  auto again = read_layout_from_json_text(compact);
  check(again.has_value() && *again == layout);
  const std::string pretty = write_layout_pretty_json(layout);
  auto from_pretty = read_layout_from_json_bytes(bytes_of(pretty));
  check(from_pretty.has_value() && *from_pretty == layout);
  check(write_layout_json(*from_pretty) == compact);

  // A parsed value keeps the last of repeated keys; the text reader refused
  // any repeat of a declared key, so both see the same members.
  auto value = json::parse_value(text);
  check(value.has_value());
  auto from_value = deserialize_layout_from_value(*value);
  check(from_value.has_value() && *from_value == layout);
}

void doc_type_road(std::string_view text) {
  auto from_text = json::from_json_text<DocType>(text);
  auto from_bytes = read_doc_type_from_json_bytes(bytes_of(text));
  check(from_text.has_value() == from_bytes.has_value());
  if (!from_text) {
    check(from_text.error() == from_bytes.error());
    return;
  }
  const DocType& type = *from_text;
  check(*from_bytes == type);
  check(layout_numbers_are_finite(type.layout));

  const std::string compact = write_doc_type_json(type);
  auto again = read_doc_type_from_json_bytes(bytes_of(compact));
  check(again.has_value() && *again == type);
  auto from_pretty = read_doc_type_from_json_bytes(bytes_of(write_doc_type_pretty_json(type)));
  check(from_pretty.has_value() && *from_pretty == type);
  check(write_doc_type_json(*from_pretty) == compact);

  auto value = json::parse_value(text);
  check(value.has_value());
  auto from_value = deserialize_doc_type_from_value(*value);
  check(from_value.has_value() && *from_value == type);
}

// The elements of a pack's "types.json".
void doc_type_list_road(std::string_view text) {
  auto list = read_doc_type_list_from_json_bytes(bytes_of(text));
  if (!list) return;
  auto again = read_doc_type_list_from_json_bytes(bytes_of(json::to_pretty_json(*list)));
  check(again.has_value() && *again == *list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  layout_road(text);
  doc_type_road(text);
  doc_type_list_road(text);
  return 0;
}
