#pragma once
// The business role of a document type, shared by its documents. Exchanged
// by name only (JSON string, bare text in doc_types.purpose): "sales",
// "estimate", "credit", "purchase", "other", in this order. Names are
// case-sensitive.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/codec.h"
#include "model/layout_enums.h"

namespace quorvane {

enum class Purpose : std::uint8_t { sales, estimate, credit, purchase, other };

template <>
struct EnumNames<Purpose> {
  static constexpr std::array<std::string_view, 5> names{"sales", "estimate", "credit", "purchase",
                                                         "other"};
};

template <>
struct json::Enum<Purpose> {
  static constexpr std::array<std::pair<Purpose, std::string_view>, 5> names{{
      {Purpose::sales, "sales"},
      {Purpose::estimate, "estimate"},
      {Purpose::credit, "credit"},
      {Purpose::purchase, "purchase"},
      {Purpose::other, "other"},
  }};
};

// "sales", "estimate", ...
constexpr std::string_view purpose_name(Purpose p) { return json::enum_name(p); }

// The purpose whose name is exactly `name`, or nothing.
constexpr std::optional<Purpose> purpose_from_name(std::string_view name) {
  return json::enum_from_name<Purpose>(name);
}

}  // namespace quorvane
