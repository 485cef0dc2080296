/*
 * Checks the application context: its configuration values, the decoded icon and the list of
 * operations the page may call. Each test builds its own context from a null argument, so none
 * depends on another. Most values are compared with literals, but the icon is compared with a
 * second decoding of the embedded PNG through GdkPixbuf.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "lib/lib.h"
#include "shell/app_context.h"
#include "shell/page_assets.h"

namespace quorvane {
namespace {

TEST(AppContext, CarriesTheConfigurationDocument) {
  const AppContext ctx = build_app_context(nullptr);
  EXPECT_EQ(ctx.config.product_name, "Quorvane");
  EXPECT_EQ(ctx.config.identifier, "com.corvellanstudio.quorvane");
  EXPECT_EQ(ctx.config.window.label, "main");
  EXPECT_EQ(ctx.config.window.url, "index.html");
  EXPECT_EQ(ctx.config.window.title, "Quorvane");
  EXPECT_EQ(ctx.config.window.width, 1200.0);
  EXPECT_EQ(ctx.config.window.height, 800.0);
  EXPECT_EQ(ctx.config.window.min_width, 900.0);
  EXPECT_EQ(ctx.config.window.min_height, 600.0);
  EXPECT_TRUE(ctx.config.window.drag_drop_enabled);
  EXPECT_EQ(ctx.config.csp,
            "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; connect-src 'self' ipc:; object-src 'none'; base-uri 'none'; form-action 'none'");
  // The placeholders in double braces must still be there unexpanded in the context.
  EXPECT_EQ(ctx.config.updater_endpoint, "https://updates.quorvane.example/updates/{{target}}-{{arch}}/latest.json");
  EXPECT_FALSE(ctx.global_api);
  // One version everywhere: the document, the package, "--version".
  EXPECT_EQ(ctx.config.version, "1.0.0");
  // These compare with the document's version and not with a literal, so a new version number is
  // changed in this test only once, above.
  EXPECT_EQ(ctx.package.version, ctx.config.version);
  EXPECT_EQ(version_line(), "Quorvane " + ctx.config.version);
  EXPECT_EQ(ctx.package.description, "Quorvane - issue invoices and other documents from your own letterhead, offline");
}

// The icon's rows are decoded at build time; they must be the embedded PNG's
// own pixels, row by row without the decoder's row padding, with alpha.
TEST(AppContext, CarriesTheEmbeddedIconDecoded) {
  const AppContext ctx = build_app_context(nullptr);
  ASSERT_TRUE(ctx.default_icon.has_value());
  const RgbaImage& icon = *ctx.default_icon;

  const std::string_view png = embedded_app_icon_png();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  // Gives a new pixbuf with four channels even if the PNG has no alpha, matching the icon's
  // layout. FALSE means no colour is made transparent. The result belongs to this test, while the
  // loader keeps its own pixbuf.
  GdkPixbuf* pix = gdk_pixbuf_add_alpha(gdk_pixbuf_loader_get_pixbuf(loader), FALSE, 0, 0, 0);
  ASSERT_NE(pix, nullptr);
  EXPECT_EQ(icon.width, gdk_pixbuf_get_width(pix));
  EXPECT_EQ(icon.height, gdk_pixbuf_get_height(pix));
  // Must hold before the rows are compared, or memcmp could read past the end of the icon.
  ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(icon.width) * icon.height * 4);
  const guchar* px = gdk_pixbuf_read_pixels(pix);
  // The decoder's rows may be padded, so they are stepped by stride, while the icon's rows follow
  // each other at width * 4 bytes.
  const int stride = gdk_pixbuf_get_rowstride(pix);
  for (int y = 0; y < icon.height; ++y) {
    ASSERT_EQ(std::memcmp(icon.rgba.data() + static_cast<std::size_t>(y) * icon.width * 4,
                          px + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(icon.width) * 4),
              0)
        << "row " << y;
  }
  // Released only after the last row, because px points into this pixbuf.
  g_object_unref(pix);
  g_object_unref(loader);
}

TEST(AppContext, BuiltOnItsOwnThread) {
  auto ctx = build_app_context_on_own_thread(nullptr);
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->config.window.label, "main");
}

// The grant names only what the page uses; everything else the page might
// ask of the shell is refused, and no command name can collide with it.
TEST(PermissionGrant, OnlyThePagesOperations) {
  // Binding the reference to a member of the temporary keeps the whole context alive until the
  // test ends. That would no longer hold if grant became a function returning a reference.
  const PermissionGrant& g = build_app_context(nullptr).grant;
  for (const char* op : {"builtin:dialog.open", "builtin:dialog.save", "builtin:window.destroy",
                         "builtin:window.intercept_close", "builtin:window.announce"}) {
    EXPECT_TRUE(g.allows(op)) << op;
  }
  // "dialog.open" is a granted name without its prefix, so names must match in full.
  for (const char* op : {"builtin:dialog.message", "builtin:dialog.confirm", "builtin:notification.notify",
                         "builtin:opener.open_path", "builtin:updater.check", "dialog.open", "issue_document"}) {
    EXPECT_FALSE(g.allows(op)) << op;
  }
  EXPECT_EQ(g.window_label, "main");
}

}  // namespace
}  // namespace quorvane
