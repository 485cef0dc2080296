#pragma once
// The party of one document as the document shows it: plain texts copied
// when the document is saved, so that editing or archiving the party never
// changes the document. The link to a saved party is kept elsewhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "model/party.h"

namespace quorvane {

// The default value (empty name, everything else absent) is the snapshot a
// new draft starts with.
struct PartySnap {
  std::string name{};
  // One text, lines separated by "\n".
  std::optional<std::string> address{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
  std::optional<std::string> tax_id{};

  friend bool operator==(const PartySnap&, const PartySnap&) = default;
};

// The snapshot of a picked party as a draft saves it: the name trimmed of
// Unicode white space (possibly empty); the address joined by join_address;
// e-mail, phone and tax id trimmed. Every optional text that is absent or
// blank is left absent.
PartySnap party_snap_from_party(const Party& party);

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<PartySnap> {
  static constexpr std::string_view name = "PartySnap";
  static constexpr auto fields = std::make_tuple(
      json::field("name", &PartySnap::name), json::optional("address", &PartySnap::address),
      json::optional("email", &PartySnap::email), json::optional("phone", &PartySnap::phone),
      json::optional("tax_id", &PartySnap::tax_id));
};

// Text reader: the column `documents.party_json`.
json::JsonResult<PartySnap> read_party_snap_from_json_text(std::string_view text);
// Bytes reader: the party of a document record in a data pack.
json::JsonResult<PartySnap> read_party_snap_from_json_bytes(std::span<const std::uint8_t> bytes);
// Value-tree reader: an object by member name, an array by position.
json::JsonResult<PartySnap> deserialize_party_snap_from_value(const json::Value& value);
// Appends the compact form (the column text); the pretty form at `level`.
void write_party_snap_json(std::string& out, const PartySnap& snap);
void write_party_snap_pretty_json(std::string& out, const PartySnap& snap, int level);

}  // namespace quorvane
