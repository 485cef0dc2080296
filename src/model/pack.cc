/*
 * Gives the manifest and export result their named JSON calls; the members and their order come
 * from the Record specialisations in model/pack.h.
 */
#include "model/pack.h"

namespace quorvane {

std::string write_manifest_pretty_json(const Manifest& m) { return json::to_pretty_json(m); }

std::string write_manifest_json(const Manifest& m) { return json::to_json(m); }

json::JsonResult<Manifest> read_manifest_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Manifest>(bytes);
}

std::string write_export_result_json(const ExportResult& r) { return json::to_json(r); }

}  // namespace quorvane
