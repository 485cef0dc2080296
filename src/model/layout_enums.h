#pragma once
// The enumerations of the layout model. Every one of them is exchanged by
// name only (JSON string, bare database text), never by number; the names
// below are those exact texts, listed in declaration order. That order is
// also the order in which valid names are listed when a name is refused, and
// the first variant is the default wherever a record member has one.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvane {

// Base direction of a page.
enum class Dir { ltr, rtl };

// Direction of one block's text. `auto_` is the name "auto" (a keyword in C++).
enum class TextDir { auto_, ltr, rtl };

enum class Align { left, center, right };

// A block anchored after the line table follows the table in the flow.
enum class Anchor { after_table };

// The pages a placed block is drawn on.
enum class Repeat { first, every, last };

// Page size: A4 is 595.28 by 841.89 points, Letter 612 by 792.
enum class Paper { A4, Letter };

enum class BlockKind {
  logo,
  title,
  issuer,
  party,
  meta,
  line_table,
  totals,
  tax_breakdown,
  payment_note,
  notes,
  custom,
  page_number,
  rule,
  spacer,
  stamp,
  signature,
};

// EnumNames<E>::names[i] is the name of the variant whose underlying value is i.
template <class E>
struct EnumNames;

template <>
struct EnumNames<Dir> {
  static constexpr std::array<std::string_view, 2> names{"ltr", "rtl"};
};
template <>
struct EnumNames<TextDir> {
  static constexpr std::array<std::string_view, 3> names{"auto", "ltr", "rtl"};
};
template <>
struct EnumNames<Align> {
  static constexpr std::array<std::string_view, 3> names{"left", "center", "right"};
};
template <>
struct EnumNames<Anchor> {
  static constexpr std::array<std::string_view, 1> names{"after_table"};
};
template <>
struct EnumNames<Repeat> {
  static constexpr std::array<std::string_view, 3> names{"first", "every", "last"};
};
template <>
struct EnumNames<Paper> {
  static constexpr std::array<std::string_view, 2> names{"A4", "Letter"};
};
template <>
struct EnumNames<BlockKind> {
  static constexpr std::array<std::string_view, 16> names{
      "logo",  "title", "issuer",      "party",  "meta",         "line_table",
      "totals", "tax_breakdown", "payment_note", "notes", "custom", "page_number",
      "rule",  "spacer", "stamp",      "signature"};
};

// The name of a variant.
template <class E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The variant with exactly this name (byte for byte, case-sensitive), or
// nothing.
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every variant in declaration order.
template <class E>
constexpr auto enum_values() {
  std::array<E, EnumNames<E>::names.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
  return out;
}

inline std::optional<BlockKind> identify_block_kind_variant(std::string_view name) {
  return enum_from_name<BlockKind>(name);
}

}  // namespace quorvane
