#pragma once
// A person who signs the documents of one issuer profile. A profile's signers
// are ordered by ascending sort_order (then creation time, then row id, which
// the storage layer holds); the first of that order is the default signer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace quorvane {

struct Signer {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  // Shown after the name, separated by a comma and a blank.
  std::optional<std::string> title{};
  // The signature image, a row of `assets`; absent while there is none.
  std::optional<std::string> asset_id{};
  // Lower first; may be negative and may be shared.
  std::int64_t sort_order = 0;

  friend bool operator==(const Signer&, const Signer&) = default;
};

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<Signer> {
  static constexpr std::string_view name = "Signer";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Signer::id), json::field("profile_id", &Signer::profile_id),
      json::defaulted("name", &Signer::name), json::optional("title", &Signer::title),
      json::optional("asset_id", &Signer::asset_id),
      json::defaulted("sort_order", &Signer::sort_order));
};

// Appends the compact form.
void serialize_signer(std::string& out, const Signer& signer);
// Appends the pretty form standing at `level` (an element of "signers.json").
void serialize_signer_for_pack(std::string& out, const Signer& signer, int level);
// The answer of save_signer: one compact signer.
std::string encode_signer_json(const Signer& signer);
// The answer of list_signers: "[", the compact signers joined by ",", "]".
std::string encode_signer_list_json(std::span<const Signer> signers);
// The whole member "signers.json": an indented array, "[]" when empty.
std::string write_signer_list_pretty_json(std::span<const Signer> signers);
// The argument "signer" of save_signer: an object or a positional array.
json::JsonResult<Signer> deserialize_signer_from_value(const json::Value& value);
json::JsonResult<Signer> read_signer_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<Signer>> read_signer_list_from_json_bytes(std::span<const std::uint8_t> bytes);

}  // namespace quorvane
