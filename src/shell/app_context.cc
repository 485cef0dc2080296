#include "shell/app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "util/app_config.h"

namespace quorvane {

bool PermissionGrant::allows(std::string_view operation) const {
  return std::find(operations.begin(), operations.end(), operation) != operations.end();
}

namespace {

// Decodes a PNG into RGBA; the error's text otherwise.
std::optional<RgbaImage> decode_png(std::string_view png, std::string& error) {
  if (png.empty()) {
    error = "the build embedded no application icon";
    return std::nullopt;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) {
    error = "no PNG loader";
    return std::nullopt;
  }
  GError* e = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &e) &&
                  gdk_pixbuf_loader_close(loader, &e);
  std::optional<RgbaImage> image;
  if (!ok) {
    error = e != nullptr ? e->message : "unreadable PNG";
    g_clear_error(&e);
  } else {
    GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader);
    GdkPixbuf* rgba = pix != nullptr ? gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0) : nullptr;
    if (rgba == nullptr) {
      error = "unreadable PNG";
    } else {
      RgbaImage img;
      img.width = gdk_pixbuf_get_width(rgba);
      img.height = gdk_pixbuf_get_height(rgba);
      const int stride = gdk_pixbuf_get_rowstride(rgba);
      const guchar* px = gdk_pixbuf_read_pixels(rgba);
      img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
      for (int y = 0; y < img.height; ++y) {
        std::memcpy(img.rgba.data() + static_cast<std::size_t>(y) * img.width * 4, px + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(img.width) * 4);
      }
      image = std::move(img);
      g_object_unref(rgba);
    }
  }
  g_object_unref(loader);
  return image;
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
  ctx.default_icon = decode_png(embedded_app_icon_png(), error);
  if (!ctx.default_icon) {
    g_warning("failed to load the default window icon from the application icon resource: %s", error.c_str());
  }
  ctx.package = PackageInfo{.name = std::string(c::kProductName),
                            .version = std::string(c::kVersion),
                            .authors = std::string(c::kAuthors),
                            .description = std::string(c::kDescription),
                            .package_name = std::string(c::kPackageName)};
  ctx.grant = PermissionGrant{.window_label = std::string(c::kWindowLabel),
                              .operations = {"builtin:dialog.open", "builtin:dialog.save", "builtin:window.destroy",
                                             "builtin:window.intercept_close"}};
  return ctx;
}

std::optional<AppContext> build_app_context_on_own_thread(AssetProvider assets) {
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
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  return std::move(job.out);
}

}  // namespace quorvane
