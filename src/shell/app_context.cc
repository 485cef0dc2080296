/*
 * Gathers the compiled-in settings, the embedded icon rows and the caller's asset provider into
 * one AppContext value. build_app_context does this on the calling thread;
 * build_app_context_on_own_thread runs the same function on a pthread and takes the result back
 * through a job on its own stack. A missing icon still leaves a usable context, while a thread
 * that cannot be made yields none.
 */
#include "shell/app_context.h"

#include <glib.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "shell/page_assets.h"
#include "util/app_config.h"

namespace quorvane {

// Names are compared whole and byte for byte, so "builtin:dialog" does not match
// "builtin:dialog.open". The window label plays no part in this answer.
bool PermissionGrant::allows(std::string_view operation) const {
  return std::find(operations.begin(), operations.end(), operation) != operations.end();
}

namespace {

// The icon was decoded when the program was built (page_asset_gen), so the
// start only copies its rows: decoding it here would load the image loader
// modules before the window could open.
std::optional<RgbaImage> embedded_icon(std::string& error) {
  const EmbeddedRgba icon = embedded_window_icon_rgba();
  // The sign tests come first because the cast would turn a negative width into a huge size. A 2
  // by 3 icon must bring 2 * 3 * 4 = 24 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rows.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    error = "the build embedded no application icon";
    return std::nullopt;
  }
  RgbaImage img;
  img.width = icon.width;
  img.height = icon.height;
  img.rgba.assign(icon.rows.begin(), icon.rows.end());
  return img;
}

}  // namespace

AppContext build_app_context(AssetProvider assets) {
  namespace c = app_config;
  AppContext ctx;
  ctx.config = AppConfig{
      .product_name = std::string(c::kProductName),
      .version = std::string(c::kVersion),
      .identifier = std::string(c::kIdentifier),
      .window = WindowConfig{.label = std::string(c::kWindowLabel),
                             .url = std::string(c::kWindowUrl),
                             .title = std::string(c::kWindowTitle),
                             .width = c::kWindowWidth,
                             .height = c::kWindowHeight,
                             .min_width = c::kWindowMinWidth,
                             .min_height = c::kWindowMinHeight,
                             .drag_drop_enabled = c::kWindowDragDropEnabled},
      .csp = std::string(c::kCsp),
      .updater_endpoint = std::string(c::kUpdaterEndpoint),
      .updater_pubkey = std::string(c::kUpdaterPubkey),
  };
  ctx.assets = std::move(assets);
  std::string error;
  ctx.default_icon = embedded_icon(error);
  if (!ctx.default_icon) {
    g_warning("failed to load the default window icon from the application icon resource: %s", error.c_str());
  }
  ctx.package = PackageInfo{.name = std::string(c::kProductName),
                            .version = std::string(c::kVersion),
                            .authors = std::string(c::kAuthors),
                            .description = std::string(c::kDescription),
                            .package_name = std::string(c::kPackageName)};
  // The label is the same constant the window configuration uses, so the grant and the window
  // agree.
  ctx.grant = PermissionGrant{.window_label = std::string(c::kWindowLabel),
                              .operations = {"builtin:dialog.open", "builtin:dialog.save", "builtin:window.destroy",
                                             "builtin:window.intercept_close", "builtin:window.announce"}};
  return ctx;
}

std::optional<AppContext> build_app_context_on_own_thread(AssetProvider assets) {
  // The job lives in this stack frame, which is valid only because the thread is joined before the
  // function returns.
  struct Job {
    AssetProvider assets;
    std::optional<AppContext> out;
  } job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->out = build_app_context(std::move(j->assets));
        return nullptr;
      },
      &job);
  // The attributes matter only while the thread is created, so they are released before either
  // outcome is handled.
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  // The join orders the thread's write to out before the read below.
  pthread_join(thread, nullptr);
  // A member of a local is not moved implicitly on return, hence the explicit move.
  return std::move(job.out);
}

}  // namespace quorvane
