/*
 * Carries an update from an endpoint template to a replaced program file. build_updater fills in
 * and checks the address, then parses the key and the running version, so a malformed one stops
 * the request before any network use. check() fetches the manifest and offers a release only when
 * it is newer; download_and_install() takes that release, checks the bytes in memory and then
 * writes; restart() is a separate call for afterwards. An Updater holds a plain pointer to its
 * plugin, so the plugin must outlive it.
 */
#include "updater/updater.h"

#include "util/version.h"

namespace quorvane::updater {
namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

std::string_view update_target() { return "linux"; }

// The version goes in exactly as written, so pre-release and build parts must appear in the signed
// comment too.
std::string signed_release_comment(std::string_view version) {
  return "quorvane " + std::string(version) + " " + std::string(update_target()) + "-" + std::string(update_arch());
}

UpdaterResult<void> check_signed_release(const ReleaseManifest& manifest, const SemVer& current) {
  // The manifest itself is not signed: whoever serves it could name an
  // older signed release, or one of another system. Only the signed comment
  // says what the file is.
  const std::string wanted = signed_release_comment(manifest.version_text);
  if (manifest.signature.trusted_comment != wanted) {
    return unexpected("release refused: its signature is for \"" + manifest.signature.trusted_comment +
                      "\", not \"" + wanted + "\"");
  }
  // Equal precedence is refused as well: with 1.4.0 running, 1.4.0+build.5 compares as zero and
  // 1.4.0-rc.1 as negative. check() makes the same comparison, but this one also covers a release
  // passed in without it.
  if (compare_precedence(manifest.version, current) <= 0) {
    return unexpected("release refused: version " + manifest.version_text + " is not newer than this one");
  }
  return {};
}

// A build for another processor stops at compile time, so callers need not handle a missing name.
std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
#error "no update architecture name for this processor"
#endif
}

UpdaterPlugin::UpdaterPlugin(UpdaterPluginOptions options) : options_(std::move(options)) {
  // trim returns a view into the very string being assigned, hence the separate copy first.
  options_.public_key = std::string(trim(options_.public_key));
  if (options_.current_version.empty()) options_.current_version = std::string(kAppVersion);
  // Filled in here so that Updater::restart can call it untested; calling an empty std::function
  // throws.
  if (!options_.restart) options_.restart = platform::restart_in_place;
}

std::shared_ptr<const UpdaterPlugin> build_updater_plugin(UpdaterPluginOptions options) {
  return std::make_shared<const UpdaterPlugin>(std::move(options));
}

UpdaterResult<Updater> build_updater(const UpdaterPlugin& plugin, std::string_view endpoint) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", update_target());
  replace_all(url, "{{arch}}", update_arch());
  // Runs after the placeholders are filled, so what is checked is the address that will be
  // fetched.
  QV_TRY(check_https_url(url));
  auto key = parse_public_key(plugin.options().public_key);
  if (!key) return unexpected(std::move(key).error());
  auto current = parse_semver(plugin.options().current_version);
  if (!current) return unexpected(std::move(current).error());
  return Updater(plugin, std::move(url), *key, std::move(current).value());
}

UpdaterResult<std::optional<OfferedRelease>> Updater::check() const {
  const auto& o = plugin_->options();
  FetchOptions fetch{.trusted_certificates = o.trusted_certificates,
                     .max_bytes = kMaxManifestBytes,
                     .connect_timeout = o.connect_timeout,
                     .stall_timeout = o.stall_timeout,
                     .total_timeout = o.check_timeout};
  QV_ASSIGN_OR_RETURN(Fetched fetched, fetch_https(endpoint_, fetch, "update check failed"));
  // No content: the server publishes no release for this system.
  if (fetched.status == 204) return std::optional<OfferedRelease>();
  QV_ASSIGN_OR_RETURN(ReleaseManifest manifest, parse_manifest(fetched.body));
  if (compare_precedence(manifest.version, current_) <= 0) return std::optional<OfferedRelease>();
  return std::optional<OfferedRelease>(OfferedRelease{std::move(manifest)});
}

UpdaterResult<void> Updater::download_and_install(const OfferedRelease& release) const {
  const auto& o = plugin_->options();
  // Asked before the download, so that a missing program does not cost a transfer first.
  if (!o.program) return unexpected("update install failed: " + o.program.error().text());
  FetchOptions fetch{.trusted_certificates = o.trusted_certificates,
                     .max_bytes = o.max_release_bytes,
                     .connect_timeout = o.connect_timeout,
                     .stall_timeout = o.stall_timeout,
                     .total_timeout = o.download_timeout};
  QV_ASSIGN_OR_RETURN(Fetched fetched, fetch_https(release.manifest.url, fetch, "update download failed"));
  if (fetched.body.empty()) return unexpected(std::string("update download failed: the release file is empty"));
  // Checked in memory, before anything is written.
  QV_TRY(verify_signature(key_, release.manifest.signature, fetched.body));
  // Must follow verify_signature, since it relies on the trusted comment, which proves nothing
  // until the signature holds.
  QV_TRY(check_signed_release(release.manifest, current_));
  if (auto placed = platform::replace_program_file(o.program->path, fetched.body); !placed) {
    return unexpected("update install failed: " + placed.error().text());
  }
  return {};
}

UpdaterResult<void> Updater::restart() const {
  const auto& o = plugin_->options();
  if (!o.program) return unexpected("update install failed: " + o.program.error().text());
  if (auto restarted = o.restart(*o.program); !restarted) return unexpected(restarted.error().text());
  return {};
}

}  // namespace quorvane::updater
