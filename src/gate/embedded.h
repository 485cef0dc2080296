#pragma once
// Texts of the source tree compiled into the program for the self-test: the
// fixture issuer profile, the font sources note and two build manifests.
// Constant; any thread.

#include <string_view>

namespace quorvane::gate_texts {

// fixtures/profile.json.
std::string_view fixture_profile_json();
// fonts/SOURCES.md: the eight font files and their SHA-256 digests.
std::string_view font_sources_md();
// web/package.json, the page's package manifest.
std::string_view package_manifest_json();
// quorvane.conf.json, the application's configuration document.
std::string_view framework_config_json();

// The file names the version check prints, in its order: the page's package
// manifest, the back end's build manifest (not embedded: its version is the
// program's own), the configuration document.
inline constexpr std::string_view kPackageManifestName = "package.json";
inline constexpr std::string_view kBuildManifestName = "CMakeLists.txt";
inline constexpr std::string_view kConfigName = "quorvane.conf.json";

}  // namespace quorvane::gate_texts
