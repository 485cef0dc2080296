#include "model/address.h"

#include <string_view>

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

}  // namespace quorvane
