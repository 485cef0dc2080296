#pragma once
// The enumerations of the layout model. Every one of them is exchanged by
// name only (JSON string, bare database text), never by number; the names
// below are those exact texts, listed in declaration order. That order is
// also the order in which valid names are listed when a name is refused, and
// the first variant is the default wherever a record member has one.
//
// Each enumeration's names are declared once, as its json::Enum; the JSON
// readers accept a name or a one-member object {"name": null}.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "json/codec.h"
#include "json/value.h"
#include "json/writer.h"
#include "locale/date.h"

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

// Names listed by position (names[i] for the variant whose value is i), for
// enumerations declared outside the layout model that have no json::Enum;
// enum_name and friends below read json::Enum first.
template <class E>
struct EnumNames;

}  // namespace quorvane

namespace quorvane::json {

template <>
struct Enum<Dir> {
  static constexpr std::array<std::pair<Dir, std::string_view>, 2> names{{{Dir::ltr, "ltr"}, {Dir::rtl, "rtl"}}};
};
template <>
struct Enum<TextDir> {
  static constexpr std::array<std::pair<TextDir, std::string_view>, 3> names{
      {{TextDir::auto_, "auto"}, {TextDir::ltr, "ltr"}, {TextDir::rtl, "rtl"}}};
};
template <>
struct Enum<Align> {
  static constexpr std::array<std::pair<Align, std::string_view>, 3> names{
      {{Align::left, "left"}, {Align::center, "center"}, {Align::right, "right"}}};
};
template <>
struct Enum<Anchor> {
  static constexpr std::array<std::pair<Anchor, std::string_view>, 1> names{{{Anchor::after_table, "after_table"}}};
};
template <>
struct Enum<Repeat> {
  static constexpr std::array<std::pair<Repeat, std::string_view>, 3> names{
      {{Repeat::first, "first"}, {Repeat::every, "every"}, {Repeat::last, "last"}}};
};
template <>
struct Enum<Paper> {
  static constexpr std::array<std::pair<Paper, std::string_view>, 2> names{
      {{Paper::A4, "A4"}, {Paper::Letter, "Letter"}}};
};
template <>
struct Enum<BlockKind> {
  static constexpr std::array<std::pair<BlockKind, std::string_view>, 16> names{{
      {BlockKind::logo, "logo"},
      {BlockKind::title, "title"},
      {BlockKind::issuer, "issuer"},
      {BlockKind::party, "party"},
      {BlockKind::meta, "meta"},
      {BlockKind::line_table, "line_table"},
      {BlockKind::totals, "totals"},
      {BlockKind::tax_breakdown, "tax_breakdown"},
      {BlockKind::payment_note, "payment_note"},
      {BlockKind::notes, "notes"},
      {BlockKind::custom, "custom"},
      {BlockKind::page_number, "page_number"},
      {BlockKind::rule, "rule"},
      {BlockKind::spacer, "spacer"},
      {BlockKind::stamp, "stamp"},
      {BlockKind::signature, "signature"},
  }};
};
// The issuer's date style is carried by the profile and its pack defaults,
// whose JSON forms take these names from here.
template <>
struct Enum<DateStyle> {
  static constexpr auto names = kDateStyleNames;
};

}  // namespace quorvane::json

namespace quorvane {

// The serialised name of a variant.
template <class E>
constexpr std::string_view enum_name(E value) {
  if constexpr (json::DeclaredEnum<E>) {
    return json::enum_name(value);
  } else {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
  }
}

// The variant with exactly this name (byte for byte, case-sensitive), or
// nothing.
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  if constexpr (json::DeclaredEnum<E>) {
    return json::enum_from_name<E>(name);
  } else {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
  }
}

// Every variant in declaration order.
template <json::DeclaredEnum E>
constexpr auto enum_values() {
  constexpr auto& names = json::Enum<E>::names;
  std::array<E, names.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = names[i].first;
  return out;
}

inline std::optional<BlockKind> identify_block_kind_variant(std::string_view name) {
  return enum_from_name<BlockKind>(name);
}

// Writes one member, `key` and the variant's name, into the object `w` is
// writing; the writer's own style (compact or pretty) lays it out.
template <json::DeclaredEnum E>
void write_json_field_enum(json::Writer& w, std::string_view key, E value) {
  w.key(key);
  json::write(w, value);
}
inline void write_json_field_paper(json::Writer& w, std::string_view key, Paper value) {
  write_json_field_enum(w, key, value);
}
inline void write_json_field_date_style(json::Writer& w, std::string_view key, DateStyle value) {
  write_json_field_enum(w, key, value);
}

// Reads an enumeration from a JSON value that the caller hands over (a
// profile column's bare text wrapped in a string value): a name, or a
// one-member object whose value is null. The value is consumed whatever the
// outcome.
json::JsonResult<Paper> deserialize_paper_from_owned_value(json::Value value);
json::JsonResult<DateStyle> deserialize_date_style_from_owned_value(json::Value value);

// A JSON string value holding the style's name, whose text is what the
// profile row stores in its date_style column.
json::Value date_style_to_json_value(DateStyle style);

}  // namespace quorvane
