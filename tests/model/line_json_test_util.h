#pragma once
// Small helpers for the JSON tests of the model records: read a value the
// way the command arguments are read, and give the error text of a refused
// reading (or a marker when the reading succeeded).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quorvane::testing {

// The parsed value of `text`; the text must be valid JSON.
inline json::Value parse(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v) return json::Value(std::string("<unparsable fixture: ") + v.error().message + ">");
  return std::move(*v);
}

template <class T>
json::JsonResult<T> from_value_text(std::string_view text) {
  return json::from_value<T>(parse(text));
}

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The error message of a result, or "<ok>".
template <class R>
std::string error_of(const R& r) {
  return r.has_value() ? std::string("<ok>") : r.error().message;
}

}  // namespace quorvane::testing
