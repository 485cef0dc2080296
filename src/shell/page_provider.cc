#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/app_context.h"
#include "shell/page_assets.h"
#include "util/app_config.h"

namespace quorvane {

namespace {

// The answers for the page's own files, each made once (decompressed, its
// policy completed) and copied from memory after. Only paths that name a
// file of the table are kept, so what the cache holds is bounded by the
// build; any other path is answered afresh.
class AnswerCache {
 public:
  std::optional<ServedAsset> get(std::string_view path) {
    const PageAssetTable& table = embedded_page_assets();
    if (table.find(path) == nullptr) return make(path);
    std::lock_guard<std::mutex> hold(mu_);
    auto it = answers_.find(path);
    if (it == answers_.end()) it = answers_.emplace(std::string(path), make(path)).first;
    return it->second;
  }

 private:
  static std::optional<ServedAsset> make(std::string_view path) {
    auto served = serve_page_asset(embedded_page_assets(), path, app_config::kCsp);
    if (!served) return std::nullopt;
    return ServedAsset{std::move(served->bytes), std::string(served->content_type), std::move(served->policy)};
  }

  std::mutex mu_;
  std::map<std::string, std::optional<ServedAsset>, std::less<>> answers_;
};

}  // namespace

// The page's embedded assets, served with the configured policy. Every file
// is made ready on a thread of its own from the moment the provider exists,
// the skeleton first, while the program and WebKit start.
AssetProvider page_asset_provider() {
  auto cache = std::make_shared<AnswerCache>();
  std::thread([cache] {
    (void)cache->get("/index.html");
    for (const AssetEntry& e : embedded_page_assets().assets) (void)cache->get(e.path);
  }).detach();
  return [cache](std::string_view path) { return cache->get(path); };
}

std::string_view embedded_app_icon_png() { return embedded_window_icon_png(); }

}  // namespace quorvane
