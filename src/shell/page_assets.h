#pragma once
// The page's files, carried compressed inside the program, and the answer to
// one request of the web view for them.
//
// The table is made at build time from the page build by page_asset_gen; it
// is constant, so every function here may be called from any thread without
// a lock. Nothing is cached: each request decompresses its file into a fresh
// buffer.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// One file of the page: its path inside the build output with a leading "/"
// and forward slashes, and its bytes as one brotli stream.
struct AssetEntry {
  std::string_view path;
  std::string_view brotli;
};

enum class InlineKind { Script, Style };

// The digest of one inline script or style of an HTML file, as a policy
// source "'sha256-<base64>'".
struct PageDigest {
  std::string_view html_path;
  InlineKind kind;
  std::string_view source;
};

struct PageAssetTable {
  // In ascending order of path (byte order), so a lookup is a binary search.
  std::span<const AssetEntry> assets;
  // "'sha256-<base64 of the uncompressed bytes>'" of every script file, in
  // ascending order of their text.
  std::span<const std::string_view> script_digests;
  // Inline scripts and styles of the HTML files; this program's page has none.
  std::span<const PageDigest> page_digests;

  // The entry stored under exactly `path` (case-sensitive), or nullptr.
  const AssetEntry* find(std::string_view path) const;
};

// One answered request.
struct ServedPageAsset {
  std::string bytes;              // uncompressed
  std::string_view content_type;  // "text/html", "text/javascript" or "text/css"
  // For HTML when a policy is configured: the completed policy to send as the
  // Content-Security-Policy header.
  std::optional<std::string> policy;
};

// The table of this build's page.
const PageAssetTable& embedded_page_assets();

// The application icon as PNG bytes (256 pixels square), for the window.
std::string_view embedded_window_icon_png();

// The same icon decoded when the program was built: `rows` holds
// width * height * 4 bytes of 8-bit RGBA, row by row.
struct EmbeddedRgba {
  int width = 0;
  int height = 0;
  std::string_view rows;
};
EmbeddedRgba embedded_window_icon_rgba();

// Answers one request of the web view for a path of the page's own origin.
// An address that names no asset ("/", "", "/records") is answered with the
// skeleton "/index.html", so the page can route by its fragment. Returns
// nullopt ("not found") only when the table has no usable "/index.html"; an
// entry whose stream does not decompress counts as missing.
std::optional<ServedPageAsset> serve_page_asset(const PageAssetTable& table,
                                                std::string_view path,
                                                std::optional<std::string_view> policy);

// The configured `policy` completed for the HTML asset `html_path`: the
// table's script digests and the page's inline-script digests appended to
// script-src (created, and given 'self' in front, when needed), the page's
// inline-style digests likewise to style-src. A directive that gets nothing
// stays as configured. Directives are joined with "; ".
std::string complete_page_policy(const PageAssetTable& table, std::string_view policy,
                                 std::string_view html_path);

}  // namespace quorvane
