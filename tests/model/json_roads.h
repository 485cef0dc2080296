#pragma once
// Small helpers for the record JSON tests: the bytes of a text, the error
// text of a failed read, and a parsed value tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quorvane::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The reader's error text, or "<read>" when it succeeded.
template <class T>
std::string error_of(const json::JsonResult<T>& r) {
  return r ? std::string("<read>") : r.error().message;
}

inline json::Value value_of(std::string_view text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v) << text << ": " << v.error().message;
  return v ? *v : json::Value();
}

}  // namespace quorvane::testing
