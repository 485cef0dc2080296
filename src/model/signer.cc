/*
 * Turns signers into JSON text and back by handing each call to the shared JSON codec, so a change
 * to the field list of the Signer record reaches the readers and writers together. The two list
 * writers differ only in the style they pass on.
 */
#include "model/signer.h"

#include "model/json_lists.h"

namespace quorvane {

void serialize_signer(std::string& out, const Signer& signer) { detail::append_compact(out, signer); }

void serialize_signer_for_pack(std::string& out, const Signer& signer, int level) {
  detail::append_pretty(out, signer, level);
}

std::string encode_signer_json(const Signer& signer) { return json::to_json(signer); }

std::string encode_signer_list_json(std::span<const Signer> signers) {
  return detail::list_json(signers, json::Writer::Style::Compact);
}

std::string write_signer_list_pretty_json(std::span<const Signer> signers) {
  return detail::list_json(signers, json::Writer::Style::Pretty);
}

json::JsonResult<Signer> deserialize_signer_from_value(const json::Value& value) {
  return json::from_value<Signer>(value);
}

// A failed parse comes back inside the JsonResult, so callers test it before using the signer.
json::JsonResult<Signer> read_signer_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Signer>(bytes);
}

json::JsonResult<std::vector<Signer>> read_signer_list_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<Signer>>(bytes);
}

}  // namespace quorvane
