#pragma once
// The release manifest the update server publishes: one small JSON object
//
//   {"version": "1.1.0", "notes": "What changed" or null,
//    "url": "https://.../quorvane-1.1.0", "signature": "<minisign signature file text>"}
//
// at most kMaxManifestBytes long. "notes" may be left out (the same as
// null); other members are ignored. docs/formats/update-manifest.md
// describes the format for whoever publishes releases.
//
// Plain values; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "json/json.h"
#include "updater/error.h"
#include "updater/minisign.h"
#include "updater/semver.h"
#include "util/result.h"

namespace quorvane::updater {

inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// The members as they stand in the JSON text.
struct ManifestFields {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// A manifest that was read and checked: its version is a semantic version,
// its address is an HTTPS address, its signature a well-formed minisign
// signature (not yet checked against any bytes).
struct ReleaseManifest {
  std::string version_text;
  SemVer version;
  std::optional<std::string> notes;
  std::string url;
  MinisignSignature signature;
};

// Reads the manifest's bytes. The error says what is wrong, starting with
// "unreadable update manifest: ".
UpdaterResult<ReleaseManifest> parse_manifest(std::span<const std::uint8_t> bytes);

}  // namespace quorvane::updater

namespace quorvane::json {
template <>
struct Record<updater::ManifestFields> {
  static constexpr std::string_view name = "ReleaseManifest";
  static constexpr auto fields = std::make_tuple(
      field("version", &updater::ManifestFields::version), optional("notes", &updater::ManifestFields::notes),
      field("url", &updater::ManifestFields::url), field("signature", &updater::ManifestFields::signature));
};
}  // namespace quorvane::json
