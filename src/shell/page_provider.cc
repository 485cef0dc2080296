#include "shell/app_context.h"
#include "shell/page_assets.h"
#include "util/app_config.h"

namespace quorvane {

// The page's embedded assets, served with the configured policy.
AssetProvider page_asset_provider() {
  return [](std::string_view path) -> std::optional<ServedAsset> {
    auto served = serve_page_asset(embedded_page_assets(), path, app_config::kCsp);
    if (!served) return std::nullopt;
    return ServedAsset{std::move(served->bytes), std::string(served->content_type), std::move(served->policy)};
  };
}

std::string_view embedded_app_icon_png() { return embedded_window_icon_png(); }

}  // namespace quorvane
