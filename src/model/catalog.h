#pragma once
// A line that the user keeps per issuer profile and adds to documents
// instead of typing it again. Its price and rate are on the scales of a
// document line (Line): the price has four decimals more than the owning
// profile's currency, the rate is in thousandths of a percent. Stored in
// catalog_lines, where default_tax_rate is the column tax_rate. The record
// bounds no value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/json.h"

namespace quorvane {

struct CatalogLine {
  std::string id{};
  std::string profile_id{};
  std::string description{};
  std::optional<std::string> unit = std::nullopt;  // the empty text is a present value
  std::int64_t unit_price = 0;
  std::optional<std::int64_t> default_tax_rate = std::nullopt;  // 0 is a present value

  bool operator==(const CatalogLine&) const = default;
};

// Written with unit and default_tax_rate left out when absent. On input id,
// profile_id, description and unit_price are required (in that order); the
// array form has five or six elements (three or four are refused at
// position 4, unit_price).
template <>
struct json::Record<CatalogLine> {
  static constexpr std::string_view name = "CatalogLine";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &CatalogLine::id), json::field("profile_id", &CatalogLine::profile_id),
      json::field("description", &CatalogLine::description),
      json::optional("unit", &CatalogLine::unit),
      json::field("unit_price", &CatalogLine::unit_price),
      json::optional("default_tax_rate", &CatalogLine::default_tax_rate));
};

// The answer of list_catalog: a compact JSON array.
std::string encode_catalog_line_list_json(std::span<const CatalogLine> lines);
// The pack member "catalog.json": a pretty JSON array.
std::string write_catalog_line_list_pretty_json(std::span<const CatalogLine> lines);
// Reads "catalog.json"; the first failing element fails the whole member.
json::JsonResult<std::vector<CatalogLine>> read_catalog_line_list_from_json_bytes(
    std::span<const std::uint8_t> bytes);
// The "line" argument of save_catalog_line; a failure is the argument error
// naming the key and the command.
json::JsonResult<CatalogLine> decode_save_catalog_line_arg(const json::Value& args);

// Appends the member "default_tax_rate" with `rate` to an object being
// written (compact or pretty, as the writer is). Also used for the profile
// record's rate.
void write_default_tax_rate_member(json::Writer& w, std::int64_t rate);
void write_default_tax_rate_member_pretty(json::Writer& w, std::int64_t rate);

}  // namespace quorvane
