#pragma once
// The names of an enumeration that is exchanged by name only (a JSON
// string, bare database text), never by number. Each such enumeration
// declares its names once, beside its own declaration, by specialising
// EnumTraits in namespace quorvane:
//
//   enum class Paper { A4, Letter };
//   template <> struct EnumTraits<Paper> {
//     static constexpr std::array<std::pair<Paper, std::string_view>, 2> names{
//         {{Paper::A4, "A4"}, {Paper::Letter, "Letter"}}};
//   };
//
// The list is in declaration order: the order in which a refused name lists
// the valid ones, and whose first variant is the default wherever a record
// member has one. Names are compared byte for byte (case-sensitive). The
// JSON codec reads the same list. Everything here is pure and constant.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvane {

template <class E>
struct EnumTraits;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumTraits<E>::names; };

// The name of `value`; empty for a value that is no declared variant (a
// number cast into the enumeration).
template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
  for (const auto& [v, n] : EnumTraits<E>::names) {
    if (v == value) return n;
  }
  return {};
}

// The variant named exactly `name`, or nothing.
template <NamedEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (const auto& [v, n] : EnumTraits<E>::names) {
    if (n == name) return v;
  }
  return std::nullopt;
}

namespace detail {
template <NamedEnum E>
inline constexpr std::size_t enum_count = std::tuple_size_v<std::decay_t<decltype(EnumTraits<E>::names)>>;

template <NamedEnum E>
inline constexpr auto enum_name_list = [] {
  std::array<std::string_view, enum_count<E>> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumTraits<E>::names[i].second;
  return out;
}();
}  // namespace detail

// Every variant, in declaration order.
template <NamedEnum E>
constexpr std::array<E, detail::enum_count<E>> enum_values() {
  std::array<E, detail::enum_count<E>> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumTraits<E>::names[i].first;
  return out;
}

// Every name, in declaration order (for the texts that list the valid ones).
template <NamedEnum E>
constexpr std::span<const std::string_view> enum_names() {
  return detail::enum_name_list<E>;
}

}  // namespace quorvane
