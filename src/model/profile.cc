/*
 * Reads and writes profiles as JSON through the shared codec, which takes member names and order
 * from json::Record<Profile>. Because an array is read by position, moving a row in that table
 * changes which field each element fills as well as the order written. The functions taking `out`
 * append to it, while the encode and list functions return a new string.
 */
#include "model/profile.h"

#include "model/json_lists.h"

namespace quorvane {

json::JsonResult<Profile> read_profile_from_json_text(std::string_view text) {
  return json::from_json_text<Profile>(text);
}

json::JsonResult<Profile> read_profile_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Profile>(bytes);
}

json::JsonResult<std::vector<Profile>> read_profile_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<Profile>>(bytes);
}

json::JsonResult<Profile> deserialize_profile_from_value(const json::Value& value) {
  return json::from_value<Profile>(value);
}

json::JsonResult<Profile> decode_save_profile_arg(const json::Args& args) {
  return args.required<Profile>("profile");
}

void write_profile_json(std::string& out, const Profile& profile) { detail::append_compact(out, profile); }

void write_profile_pretty_json(std::string& out, const Profile& profile, int level) {
  detail::append_pretty(out, profile, level);
}

std::string encode_profile_json(const Profile& profile) { return json::to_json(profile); }

// Shares its list helper with the pack member's writer below; only the style differs.
std::string encode_profile_list_json(std::span<const Profile> profiles) {
  return detail::list_json(profiles, json::Writer::Style::Compact);
}

std::string write_profile_list_pretty_json(std::span<const Profile> profiles) {
  return detail::list_json(profiles, json::Writer::Style::Pretty);
}

}  // namespace quorvane
