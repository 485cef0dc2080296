#pragma once
// The enumerations of the layout model. Every one of them is exchanged by
// name only (JSON string, bare database text), never by number; the names
// below are those exact texts, listed in declaration order. That order is
// also the order in which valid names are listed when a name is refused, and
// the first variant is the default wherever a record member has one.
//
// Each enumeration's names are declared once, as its EnumTraits; the JSON
// readers accept a name or a one-member object {"name": null}. The date
// style's names sit beside it in locale/date.h.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "json/codec.h"
#include "json/value.h"
#include "json/writer.h"
#include "locale/date.h"
#include "util/enum_names.h"

namespace quorvane {

// Base direction of a page.
enum class Dir { ltr, rtl };

template <>
struct EnumTraits<Dir> {
  static constexpr std::array<std::pair<Dir, std::string_view>, 2> names{{{Dir::ltr, "ltr"}, {Dir::rtl, "rtl"}}};
};

// Direction of one block's text. `auto_` is the name "auto" (a keyword in C++).
enum class TextDir { auto_, ltr, rtl };

template <>
struct EnumTraits<TextDir> {
  static constexpr std::array<std::pair<TextDir, std::string_view>, 3> names{
      {{TextDir::auto_, "auto"}, {TextDir::ltr, "ltr"}, {TextDir::rtl, "rtl"}}};
};

enum class Align { left, center, right };

template <>
struct EnumTraits<Align> {
  static constexpr std::array<std::pair<Align, std::string_view>, 3> names{
      {{Align::left, "left"}, {Align::center, "center"}, {Align::right, "right"}}};
};

// A block anchored after the line table follows the table in the flow.
enum class Anchor { after_table };

template <>
struct EnumTraits<Anchor> {
  static constexpr std::array<std::pair<Anchor, std::string_view>, 1> names{{{Anchor::after_table, "after_table"}}};
};

// The pages a placed block is drawn on.
enum class Repeat { first, every, last };

template <>
struct EnumTraits<Repeat> {
  static constexpr std::array<std::pair<Repeat, std::string_view>, 3> names{
      {{Repeat::first, "first"}, {Repeat::every, "every"}, {Repeat::last, "last"}}};
};

// Page size: A4 is 595.28 by 841.89 points, Letter 612 by 792.
enum class Paper { A4, Letter };

template <>
struct EnumTraits<Paper> {
  static constexpr std::array<std::pair<Paper, std::string_view>, 2> names{
      {{Paper::A4, "A4"}, {Paper::Letter, "Letter"}}};
};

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

template <>
struct EnumTraits<BlockKind> {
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

inline std::optional<BlockKind> identify_block_kind_variant(std::string_view name) {
  return enum_from_name<BlockKind>(name);
}

// Writes one member, `key` and the variant's name, into the object `w` is
// writing; the writer's own style (compact or pretty) lays it out.
inline void write_json_field_paper(json::Writer& w, std::string_view key, Paper value) {
  w.key(key);
  json::write(w, value);
}
inline void write_json_field_date_style(json::Writer& w, std::string_view key, DateStyle value) {
  w.key(key);
  json::write(w, value);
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
