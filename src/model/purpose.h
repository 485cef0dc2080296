#pragma once
// The business role of a document type, shared by its documents. Exchanged
// by name only (JSON string, bare text in doc_types.purpose): "sales",
// "estimate", "credit", "purchase", "other", in this order. Names are
// case-sensitive.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/enum_names.h"

namespace quorvane {

enum class Purpose : std::uint8_t { sales, estimate, credit, purchase, other };

template <>
struct EnumTraits<Purpose> {
  static constexpr std::array<std::pair<Purpose, std::string_view>, 5> names{{
      {Purpose::sales, "sales"},
      {Purpose::estimate, "estimate"},
      {Purpose::credit, "credit"},
      {Purpose::purchase, "purchase"},
      {Purpose::other, "other"},
  }};
};

}  // namespace quorvane
