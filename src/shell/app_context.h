#pragma once
// The application context: everything the shell knows before it opens the
// database, built once at start-up from the compiled-in configuration
// (util/app_config.h) and read-only afterwards, from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One answered request of the web view for a path of the page's origin.
struct ServedAsset {
  std::string bytes;
  std::string content_type;
  // The completed policy for the Content-Security-Policy header (HTML only).
  std::optional<std::string> csp;
};

// Answers a requested path, or nothing for "not found". Any thread.
using AssetProvider = std::function<std::optional<ServedAsset>(std::string_view path)>;

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 0, height = 0, min_width = 0, min_height = 0;
  bool drag_drop_enabled = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  std::string csp;
  std::string updater_endpoint;
  std::string updater_pubkey;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The built-in operations the page may ask of the shell besides the
// program's commands. Their names ("builtin:dialog.open") hold a colon, which
// no command name has, so the two never meet. Only the operations the page
// uses exist; the program's own commands are never subject to the grant.
struct PermissionGrant {
  std::string window_label;  // the only window whose page is granted
  std::vector<std::string> operations;
  bool allows(std::string_view operation) const;
};

inline constexpr std::string_view kBuiltinPrefix = "builtin:";

struct AppContext {
  AppConfig config;
  AssetProvider assets;
  std::optional<RgbaImage> default_icon;
  PackageInfo package;
  PermissionGrant grant;
  // The framework injects no global object of its own into the page.
  bool global_api = false;
};

// Assembles the context around `assets`. The default icon is the embedded
// icon's RGBA rows, decoded at build time; a build without them logs a
// warning and the context has no icon. Never fails otherwise.
AppContext build_app_context(AssetProvider assets);

// build_app_context on a thread of its own with an 8 MiB stack, joined at
// once. Nothing when the thread could not be made.
std::optional<AppContext> build_app_context_on_own_thread(AssetProvider assets);

// The embedded application icon (PNG bytes; empty when the build had none).
std::string_view embedded_app_icon_png();

}  // namespace quorvane
