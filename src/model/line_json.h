#pragma once
// The JSON forms of the money records (Line, Discount, Totals,
// TaxBreakdownRow, the line editor's records) and of NumberStyle, declared
// once for the JSON toolkit: json::to_json, to_pretty_json, from_json_text,
// from_json_bytes and from_value work on every one of them. The named
// functions below are the ones storage, the commands and the profile record
// call by name. All are pure and may be called from any thread.
//
// A Discount is written as {"kind":"rate"|"fixed","value":N}. It is read in
// two steps, so a fault of the tag is reported before any fault of the
// value whatever their order: first "kind" is found among the members (or
// is the first element of an array), the others set aside; then the set
// aside members give "value" (or the remaining elements, exactly one).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "money/decimal.h"
#include "money/records.h"

namespace quorvane {

template <>
struct json::Codec<Discount> {
  static void write(Writer& w, const Discount& d);
  static JsonResult<Discount> from_value(const Value& v, Road road);
};

template <>
struct json::Record<Line> {
  static constexpr std::string_view name = "Line";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Line::id), json::optional("catalog_id", &Line::catalog_id),
      json::field("description", &Line::description), json::field("qty", &Line::qty),
      json::optional("unit", &Line::unit), json::field("unit_price", &Line::unit_price),
      json::optional("discount", &Line::discount), json::field("tax_rate", &Line::tax_rate));
};

template <>
struct json::Record<TaxBreakdownRow> {
  static constexpr std::string_view name = "TaxBreakdownRow";
  static constexpr auto fields = std::make_tuple(json::field("rate", &TaxBreakdownRow::rate),
                                                 json::field("net", &TaxBreakdownRow::net),
                                                 json::field("tax", &TaxBreakdownRow::tax));
};

template <>
struct json::Record<Totals> {
  static constexpr std::string_view name = "Totals";
  static constexpr auto fields =
      std::make_tuple(json::field("net", &Totals::net), json::field("discount", &Totals::discount),
                      json::field("tax", &Totals::tax), json::field("gross", &Totals::gross),
                      json::field("breakdown", &Totals::breakdown));
};

template <>
struct json::Record<DiscountText> {
  static constexpr std::string_view name = "DiscountText";
  static constexpr auto fields = std::make_tuple(json::field("kind", &DiscountText::kind),
                                                 json::field("value", &DiscountText::value));
};

template <>
struct json::Record<LineAmountsText> {
  static constexpr std::string_view name = "LineAmountsText";
  static constexpr auto fields =
      std::make_tuple(json::field("qty", &LineAmountsText::qty),
                      json::field("unit_price", &LineAmountsText::unit_price),
                      json::field("tax_rate", &LineAmountsText::tax_rate),
                      json::optional_null("discount", &LineAmountsText::discount));
};

template <>
struct json::Record<LineAmounts> {
  static constexpr std::string_view name = "LineAmounts";
  static constexpr auto fields = std::make_tuple(
      json::field("qty", &LineAmounts::qty), json::field("unit_price", &LineAmounts::unit_price),
      json::field("tax_rate", &LineAmounts::tax_rate),
      json::optional("discount", &LineAmounts::discount));
};

template <>
struct json::Record<LineAmountsError> {
  static constexpr std::string_view name = "LineAmountsError";
  static constexpr auto fields = std::make_tuple(
      json::field("line", &LineAmountsError::line), json::field("field", &LineAmountsError::field),
      json::field("message", &LineAmountsError::message), json::field("reason", &LineAmountsError::reason),
      json::optional("places", &LineAmountsError::places));
};

template <>
struct json::Record<LineAmountsParse> {
  static constexpr std::string_view name = "LineAmountsParse";
  static constexpr auto fields = std::make_tuple(json::field("lines", &LineAmountsParse::lines),
                                                 json::field("errors", &LineAmountsParse::errors));
};

// ---- lines (column documents.lines_json, the "lines" of a Document)

// The compact JSON array of the lines, for documents.lines_json.
std::string encode_line_list_json(std::span<const Line> lines);
// Reads documents.lines_json: one JSON array of lines in object or array
// form; only blank space may follow it.
json::JsonResult<std::vector<Line>> read_line_list_from_json_text(std::string_view text);
// Reads a parsed list of lines (a command argument's "lines"): anything but
// an array is refused expecting "a sequence", an element that is neither an
// object nor an array expecting "struct Line".
json::JsonResult<std::vector<Line>> deserialize_line_list_from_value(const json::Value& v);

// ---- totals (column documents.totals_json, the pack's DocumentTotals)

std::string write_totals_json(const Totals& totals);
// The pretty form with the value standing at `level`.
std::string write_totals_pretty_json(const Totals& totals, int level = 0);
json::JsonResult<Totals> read_totals_from_json_text(std::string_view text);
json::JsonResult<Totals> read_totals_from_json_bytes(std::span<const std::uint8_t> bytes);

// ---- the line editor's records (command arguments and results)

// The answer of parse_line_amounts.
std::string write_line_amounts_parse_json(const LineAmountsParse& parse);
// The answer of format_line_amounts: a compact JSON array.
std::string encode_line_amounts_text_list_json(std::span<const LineAmountsText> lines);

// ---- number style (the profile's number_style)

json::JsonResult<NumberStyle> read_number_style_from_json_text(std::string_view text);
json::JsonResult<NumberStyle> read_number_style_from_json_bytes(
    std::span<const std::uint8_t> bytes);
// The value road: an object with other than one member is "invalid value:
// map, expected map with a single key", any kind but a string or an object
// "... expected string or map".
json::JsonResult<NumberStyle> deserialize_number_style_from_value(const json::Value& v);

}  // namespace quorvane
