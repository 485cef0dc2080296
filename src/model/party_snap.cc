/*
 * Copies the printable texts of a party into a snapshot and moves snapshots to and from JSON
 * through the shared codec, which follows json::Record<PartySnap>. The snapshot owns its strings,
 * so later changes to the party do not reach it.
 */
#include "model/party_snap.h"

#include <string_view>

#include "model/json_lists.h"
#include "money/decimal.h"

namespace quorvane {
namespace {

// Treats blank like absent: " 12 " gives "12", while "  " gives nullopt. The trimmed view points
// into the caller's string, so the result is a copy of it.
std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

PartySnap party_snap_from_party(const Party& party) {
  return PartySnap{
      .name = std::string(trim_unicode_space(party.name)),
      .address = join_address(party.address),
      .email = trimmed_or_absent(party.email),
      .phone = trimmed_or_absent(party.phone),
      .tax_id = trimmed_or_absent(party.tax_id),
  };
}

json::JsonResult<PartySnap> read_party_snap_from_json_text(std::string_view text) {
  return json::from_json_text<PartySnap>(text);
}

json::JsonResult<PartySnap> read_party_snap_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<PartySnap>(bytes);
}

json::JsonResult<PartySnap> deserialize_party_snap_from_value(const json::Value& value) {
  return json::from_value<PartySnap>(value);
}

void write_party_snap_json(std::string& out, const PartySnap& snap) { detail::append_compact(out, snap); }

void write_party_snap_pretty_json(std::string& out, const PartySnap& snap, int level) {
  detail::append_pretty(out, snap, level);
}

}  // namespace quorvane
