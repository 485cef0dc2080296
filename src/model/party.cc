/*
 * Turns parties to and from JSON by handing each call to the shared codec, which works from the
 * field table json::Record<Party>, so a change to the JSON form belongs in that table. The two
 * record writers append to the caller's string and keep what it already holds.
 */
#include "model/party.h"

#include "model/json_lists.h"

namespace quorvane {

json::JsonResult<Party> decode_save_party_arg(const json::Args& args) {
  return args.required<Party>("party");
}

json::JsonResult<Party> deserialize_party_from_value(const json::Value& value) {
  return json::from_value<Party>(value);
}

json::JsonResult<Party> read_party_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Party>(bytes);
}

json::JsonResult<std::vector<Party>> read_party_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<Party>>(bytes);
}

void write_party_json(std::string& out, const Party& party) { detail::append_compact(out, party); }

void write_party_pretty_json(std::string& out, const Party& party, int level) {
  detail::append_pretty(out, party, level);
}

std::string write_party_list_pretty_json(std::span<const Party> parties) {
  return detail::list_json(parties, json::Writer::Style::Pretty);
}

}  // namespace quorvane
