/*
 * Reads paper sizes and date styles from JSON values it takes over, and wraps a date style's name
 * as a JSON string that owns its text.
 */
#include "model/layout_enums.h"

#include <utility>

namespace quorvane {

json::JsonResult<Paper> deserialize_paper_from_owned_value(json::Value value) {
  const json::Value owned = std::move(value);
  return json::from_value<Paper>(owned);
}

json::JsonResult<DateStyle> deserialize_date_style_from_owned_value(json::Value value) {
  const json::Value owned = std::move(value);
  return json::from_value<DateStyle>(owned);
}

json::Value date_style_to_json_value(DateStyle style) { return json::Value(std::string(enum_name(style))); }

}  // namespace quorvane
