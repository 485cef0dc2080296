#include "model/address.h"

#include <string_view>

#include "model/json_lists.h"
#include "money/decimal.h"

namespace quorvane {

std::optional<std::string> join_address(const Address& address) {
  std::string joined;
  bool any = false;
  for (const auto* line : {&address.line1, &address.line2, &address.city, &address.region,
                           &address.postcode, &address.country}) {
    if (!line->has_value()) continue;
    const std::string_view trimmed = trim_unicode_space(**line);
    if (trimmed.empty()) continue;
    if (any) joined += '\n';
    joined += trimmed;
    any = true;
  }
  if (!any) return std::nullopt;
  return joined;
}

json::JsonResult<Address> read_address_from_json_text(std::string_view text) {
  return json::from_json_text<Address>(text);
}

json::JsonResult<Address> read_address_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Address>(bytes);
}

json::JsonResult<Address> deserialize_address_from_value(const json::Value& value) {
  return json::from_value<Address>(value);
}

void write_address_json(std::string& out, const Address& address) { detail::append_compact(out, address); }

void write_address_pretty_json(std::string& out, const Address& address, int level) {
  detail::append_pretty(out, address, level);
}

}  // namespace quorvane
