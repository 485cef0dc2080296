#pragma once
// The business role of a document type, shared by its documents. Exchanged
// by name only (JSON string, bare text in doc_types.purpose): "sales",
// "estimate", "credit", "purchase", "other", in this order. Names are
// case-sensitive.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// EnumNames<E>::names[i] is the name of the variant whose underlying value
// is i (the layout model's enumerations use the same table).
template <class E>
struct EnumNames;

enum class Purpose : std::uint8_t { sales, estimate, credit, purchase, other };

template <>
struct EnumNames<Purpose> {
  static constexpr std::array<std::string_view, 5> names{"sales", "estimate", "credit", "purchase",
                                                         "other"};
};

// "sales", "estimate", ...
constexpr std::string_view purpose_name(Purpose p) {
  return EnumNames<Purpose>::names[static_cast<std::size_t>(p)];
}

// The purpose whose name is exactly `name`, or nothing.
constexpr std::optional<Purpose> purpose_from_name(std::string_view name) {
  const auto& names = EnumNames<Purpose>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<Purpose>(i);
  }
  return std::nullopt;
}

}  // namespace quorvane
