/*
 * Turns the bytes of a release manifest into checked values: size and outer shape first, then the
 * JSON members, then version, address and signature. The first check that fails ends the parse
 * through refuse(), which puts the common prefix before the reason, so a caller never gets a
 * half-filled manifest.
 */
#include "updater/manifest.h"

#include "util/ascii.h"

namespace quorvane::updater {
namespace {

constexpr std::string_view kPrefix = "unreadable update manifest: ";

UpdaterResult<ReleaseManifest> refuse(std::string_view why) {
  return unexpected(std::string(kPrefix) + std::string(why));
}

bool is_https_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() > kScheme.size() &&
         ascii_equal_ignoring_case(url.substr(0, kScheme.size()), kScheme);
}

}  // namespace

UpdaterResult<ReleaseManifest> parse_manifest(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxManifestBytes) {
    return refuse("larger than " + std::to_string(kMaxManifestBytes) + " bytes");
  }
  // The manifest is an object; the record reader would also take a list.
  std::size_t first = 0;
  while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' ||
                                  bytes[first] == '\r')) {
    ++first;
  }
  // The first test catches empty or all-blank input and must come before bytes[first] is read.
  if (first == bytes.size() || bytes[first] != '{') return refuse("not a JSON object");
  auto fields = json::from_json_bytes<ManifestFields>(bytes);
  if (!fields) return refuse(fields.error().message);

  ReleaseManifest m;
  auto version = parse_semver(fields->version);
  if (!version) return refuse(version.error().text());
  m.version_text = fields->version;
  m.version = std::move(version).value();
  m.notes = std::move(fields->notes);
  if (!is_https_address(fields->url)) return refuse("the release address is not an https:// address");
  m.url = std::move(fields->url);
  auto signature = parse_signature(fields->signature);
  if (!signature) return refuse(signature.error().text());
  m.signature = std::move(signature).value();
  return m;
}

}  // namespace quorvane::updater
