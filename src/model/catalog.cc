/*
 * Converts catalog lines to and from JSON, with the member names, order and optional members taken
 * from Record<CatalogLine>, so lists and the single command argument follow the same rules.
 */
#include "model/catalog.h"

namespace quorvane {

std::string encode_catalog_line_list_json(std::span<const CatalogLine> lines) {
  // Copies the whole span, since the encoder is handed a vector.
  return json::to_json(std::vector<CatalogLine>(lines.begin(), lines.end()));
}

std::string write_catalog_line_list_pretty_json(std::span<const CatalogLine> lines) {
  return json::to_pretty_json(std::vector<CatalogLine>(lines.begin(), lines.end()));
}

json::JsonResult<std::vector<CatalogLine>> read_catalog_line_list_from_json_bytes(
    std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<CatalogLine>>(bytes);
}

json::JsonResult<CatalogLine> decode_save_catalog_line_arg(const json::Value& args) {
  return json::Args("save_catalog_line", args).required<CatalogLine>("line");
}

// Needs an open object; a rate of 0 is written too, so a caller without a rate must skip the call.
void write_default_tax_rate_member(json::Writer& w, std::int64_t rate) {
  w.key("default_tax_rate");
  w.int64(rate);
}

void write_default_tax_rate_member_pretty(json::Writer& w, std::int64_t rate) {
  write_default_tax_rate_member(w, rate);
}

}  // namespace quorvane
