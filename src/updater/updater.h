#pragma once
// The updater: asks the update server whether a release newer than the
// running version exists, downloads it, checks its minisign signature over
// the exact downloaded bytes, puts it in place of the program file and
// starts the program again in place.
//
// The facility (UpdaterPlugin) is made once at start-up with the public key,
// the trusted certificates and the program it updates; a new Updater is
// built from it for every request (build_updater) and lives for that
// request only. Nothing is kept between requests: no downloaded file, no
// flag, no time of the last check.
//
// A release is the program file alone; the data folder is never touched.
// Every failure answers a text of the updater's own and leaves the program
// file as it was.
//
// Threading: a plugin is immutable after construction and may be shared by
// any threads; an Updater is used by one thread. Both block while the
// network works: call them from a thread that may wait.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "platform/program_file.h"
#include "updater/error.h"
#include "updater/fetch.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "util/result.h"

namespace quorvane::updater {

// What a check answers when a release is offered.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  bool operator==(const UpdateInfo&) const = default;
};

inline constexpr std::size_t kMaxReleaseBytes = std::size_t{256} << 20;

// Starts the replaced program; returns only when that failed (or, in tests,
// when nothing was to be started).
using RestartFn = std::function<Result<void, platform::ProgramFileError>(const platform::ProgramImage&)>;

struct UpdaterPluginOptions {
  // Base64 text of the minisign public-key file releases are signed for.
  std::string public_key;
  // PEM certificates of the authorities trusted for the update server;
  // empty: the system's store.
  std::string trusted_certificates;
  // The program file the update replaces and the arguments it restarts
  // with, or why it could not be found (then every install fails with that
  // text).
  Result<platform::ProgramImage, platform::ProgramFileError> program =
      unexpected(platform::ProgramFileError("no program to update"));
  // How the new program is started; restart_in_place when empty.
  RestartFn restart;
  // The running version, which an offered release must be newer than.
  std::string current_version;
  std::size_t max_release_bytes = kMaxReleaseBytes;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds check_timeout{60};
  std::chrono::seconds stall_timeout{60};
  std::chrono::seconds download_timeout{3600};
};

class Updater;

class UpdaterPlugin {
 public:
  explicit UpdaterPlugin(UpdaterPluginOptions options);
  const UpdaterPluginOptions& options() const { return options_; }

 private:
  UpdaterPluginOptions options_;
};

// The facility, with the public key trimmed of surrounding white space.
std::shared_ptr<const UpdaterPlugin> build_updater_plugin(UpdaterPluginOptions options);

// An updater for exactly one endpoint: `endpoint` with "{{target}}" and
// "{{arch}}" filled with this system's names ("linux", "x86_64"). Fails with
// the address parser's text, or with what is wrong with the public key or
// the running version.
UpdaterResult<Updater> build_updater(const UpdaterPlugin& plugin, std::string_view endpoint);

// A release the server offers: newer than the running version.
struct OfferedRelease {
  ReleaseManifest manifest;
  UpdateInfo info() const { return {manifest.version_text, manifest.notes}; }
};

class Updater {
 public:
  // Fetches the manifest: none when the server publishes none (HTTP 204) or
  // its version is not newer than the running one by semantic-version
  // precedence; else the release. Nothing is written.
  UpdaterResult<std::optional<OfferedRelease>> check() const;

  // Downloads the release (at most the cap), verifies its signature over
  // the bytes in memory and that the signed comment names the manifest's
  // version and this system (check_signed_release), and only then replaces
  // the program file. On any failure nothing was written and the program
  // file is as it was.
  UpdaterResult<void> download_and_install(const OfferedRelease& release) const;

  // Starts the program file again in place with the program's arguments.
  // With the real restart it returns only on failure; the running program
  // then goes on.
  UpdaterResult<void> restart() const;

  const std::string& endpoint() const { return endpoint_; }

 private:
  friend UpdaterResult<Updater> build_updater(const UpdaterPlugin&, std::string_view);
  Updater(const UpdaterPlugin& plugin, std::string endpoint, MinisignPublicKey key, SemVer current)
      : plugin_(&plugin), endpoint_(std::move(endpoint)), key_(key), current_(std::move(current)) {}

  const UpdaterPlugin* plugin_;
  std::string endpoint_;
  MinisignPublicKey key_;
  SemVer current_;
};

// The names "{{target}}" and "{{arch}}" are filled with.
std::string_view update_target();
std::string_view update_arch();

// The trusted comment a release of `version` for this system is signed
// with: "quorvane {version} {target}-{arch}" ("quorvane 1.2.0 linux-x86_64").
std::string signed_release_comment(std::string_view version);

// Refuses a release whose verified signature names another version or
// system than the manifest and this build ("release refused: its signature
// is for ..."), or whose version is not newer than `current` ("release
// refused: version ... is not newer than this one"). The signature itself
// must have been verified first.
UpdaterResult<void> check_signed_release(const ReleaseManifest& manifest, const SemVer& current);

}  // namespace quorvane::updater

namespace quorvane::json {
template <>
struct Record<updater::UpdateInfo> {
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::make_tuple(field("version", &updater::UpdateInfo::version),
                                                 optional_null("notes", &updater::UpdateInfo::notes));
};
}  // namespace quorvane::json
