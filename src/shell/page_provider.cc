#include "shell/app_context.h"

namespace quorvane {

// The page's assets are not embedded yet: every request is answered "not
// found", so the window opens on WebKit's error page.
AssetProvider page_asset_provider() {
  return [](std::string_view) -> std::optional<ServedAsset> { return std::nullopt; };
}

}  // namespace quorvane
