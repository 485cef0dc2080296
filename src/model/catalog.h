#pragma once
// A line that the user keeps per issuer profile and adds to documents
// instead of typing it again. Its price and rate are on the scales of a
// document line (Line): the price has four decimals more than the owning
// profile's currency, the rate is in thousandths of a percent. Stored in
// catalog_lines, where default_tax_rate is the column tax_rate. The record
// bounds no value.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct CatalogLine {
  std::string id;
  std::string profile_id;
  std::string description;
  std::optional<std::string> unit = std::nullopt;  // the empty text is a present value
  std::int64_t unit_price = 0;
  std::optional<std::int64_t> default_tax_rate = std::nullopt;  // 0 is a present value

  bool operator==(const CatalogLine&) const = default;
};

}  // namespace quorvane
