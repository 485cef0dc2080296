#include <gtest/gtest.h>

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
  EXPECT_EQ(ctx.config.updater_endpoint, "https://updates.quorvane.example/updates/{{target}}-{{arch}}/latest.json");
  EXPECT_FALSE(ctx.global_api);
  // One version everywhere: the document, the package, "--version".
  EXPECT_EQ(ctx.config.version, "1.0.0");
  EXPECT_EQ(ctx.package.version, ctx.config.version);
  EXPECT_EQ(version_line(), "Quorvane " + ctx.config.version);
  EXPECT_EQ(ctx.package.description, "Quorvane - issue invoices and other documents from your own letterhead, offline");
}

TEST(AppContext, DecodesTheEmbeddedIcon) {
  const AppContext ctx = build_app_context(nullptr);
  ASSERT_TRUE(ctx.default_icon.has_value());
  EXPECT_GT(ctx.default_icon->width, 0);
  EXPECT_EQ(ctx.default_icon->rgba.size(),
            static_cast<std::size_t>(ctx.default_icon->width) * ctx.default_icon->height * 4);
}

TEST(AppContext, BuiltOnItsOwnThread) {
  auto ctx = build_app_context_on_own_thread(nullptr);
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->config.window.label, "main");
}

// The grant names only what the page uses; everything else the page might
// ask of the shell is refused, and no command name can collide with it.
TEST(PermissionGrant, OnlyThePagesOperations) {
  const PermissionGrant& g = build_app_context(nullptr).grant;
  for (const char* op : {"builtin:dialog.open", "builtin:dialog.save", "builtin:window.destroy",
                         "builtin:window.intercept_close"}) {
    EXPECT_TRUE(g.allows(op)) << op;
  }
  for (const char* op : {"builtin:dialog.message", "builtin:dialog.confirm", "builtin:notification.notify",
                         "builtin:opener.open_path", "builtin:updater.check", "dialog.open", "issue_document"}) {
    EXPECT_FALSE(g.allows(op)) << op;
  }
  EXPECT_EQ(g.window_label, "main");
}

}  // namespace
}  // namespace quorvane
