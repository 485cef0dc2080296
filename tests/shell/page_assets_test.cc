/*
 * Checks how requests for page files are answered from tables of Brotli streams, and how the
 * page's policy gains its script and style digests. The first tests read the table built into the
 * program, whose file names carry a content hash, so built_paths() finds them by pattern. The
 * later ones put small tables together with FixtureTable and brotli(). A test sends paths through
 * serve_page_asset and compares the unpacked bytes, the content type and the optional policy, or
 * calls complete_page_policy directly. The tests change no shared state and can run in any order.
 */
#include "shell/page_assets.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// script-src stands in the middle, so digests added at the end of the policy instead of the end of
// that directive would show. The skeleton policy test spells this text out again; change both
// together.
constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self' ipc:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";

std::string brotli(std::string_view text) {
  // Sized for the worst case, because the encoder writes into the caller's buffer. `size` goes in
  // as the capacity and comes back as the length written.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  // Without the cut, zero bytes would follow the stream, and a stream with trailing bytes counts
  // as a missing file.
  out.resize(size);
  return out;
}

// Builds a policy source from the raw bytes, quotes included. The encoded length counts the
// closing NUL, so `b64` can be read as a C string.
std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// ------------------------------------------------------------ the built page

// The paths of the built page's files, found by their name patterns.
struct BuiltPaths {
  // A field stays empty when no file matches its pattern.
  std::string style, script, update;
};

// Whether `path` is `head` + a content hash (letters, digits, "_") + `tail`.
bool hashed_name(std::string_view path, std::string_view head, std::string_view tail) {
  // Demands at least one hash character: "/assets/index-.css" has 18 characters, the same as its
  // head (14) and tail (4), and is refused. This must come before the subtraction below, which
  // would wrap around for a shorter path.
  if (path.size() <= head.size() + tail.size() || !path.starts_with(head) || !path.ends_with(tail))
    return false;
  const std::string_view hash = path.substr(head.size(), path.size() - head.size() - tail.size());
  // The cast is needed because isalnum is undefined for negative char values. A "-" or "." in the
  // hash makes the name no match.
  return std::all_of(hash.begin(), hash.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

BuiltPaths built_paths() {
  const PageAssetTable& t = embedded_page_assets();
  BuiltPaths out;
  for (const AssetEntry& e : t.assets) {
    // If two files fit one pattern, the later one in the table wins without notice.
    if (hashed_name(e.path, "/assets/index-", ".css")) out.style = e.path;
    if (hashed_name(e.path, "/assets/index-", ".js")) out.script = e.path;
    if (hashed_name(e.path, "/assets/update-", ".js")) out.update = e.path;
  }
  return out;
}

TEST(EmbeddedPageAssets, HoldsExactlyThePagesFourFilesInPathOrder) {
  const PageAssetTable& t = embedded_page_assets();
  std::vector<std::string> paths;
  for (const AssetEntry& e : t.assets) paths.emplace_back(e.path);
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  const BuiltPaths b = built_paths();
  // A pattern that found nothing puts an empty string here, so the comparison fails for a renamed
  // file as well as for an extra one.
  std::vector<std::string> expected{b.style, b.script, b.update, "/index.html"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  // With no inline digests for the built page, its completed policy gains just the digests of the
  // script files.
  EXPECT_TRUE(t.page_digests.empty());
}

TEST(EmbeddedPageAssets, RootEmptyUnknownAndSkeletonPathsAnswerTheSameSkeleton) {
  const PageAssetTable& t = embedded_page_assets();
  const auto skeleton = serve_page_asset(t, "/index.html", kPolicy);
  ASSERT_TRUE(skeleton);
  EXPECT_EQ(skeleton->content_type, "text/html");
  EXPECT_THAT(skeleton->bytes, HasSubstr("<title>Quorvane</title>"));
  // "%69" is an escaped "i", so that path names the skeleton once decoded, while "/settings" has
  // no entry and reaches it by falling back. Comparing with the first answer keeps the loop
  // independent of the page's text.
  for (std::string_view path : {"/", "", "/settings", "/document/new", "/records/", "index.html",
                                "/index.html/", "/%69ndex.html", "/INDEX.HTML"}) {
    const auto served = serve_page_asset(t, path, kPolicy);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->bytes, skeleton->bytes) << path;
    EXPECT_EQ(served->content_type, "text/html") << path;
    EXPECT_EQ(served->policy, skeleton->policy) << path;
  }
}

TEST(EmbeddedPageAssets, SkeletonNamesTheScriptAndStyleSheetItCarries) {
  const PageAssetTable& t = embedded_page_assets();
  const std::string html = serve_page_asset(t, "/", std::nullopt)->bytes;
  const BuiltPaths b = built_paths();
  const std::string& script = b.script;
  const std::string& style = b.style;
  EXPECT_THAT(html, HasSubstr("<script type=\"module\" crossorigin src=\"" + script + "\">"));
  EXPECT_THAT(html, HasSubstr("<link rel=\"stylesheet\" crossorigin href=\"" + style + "\">"));
  // The update module is loaded by the page script, not by the skeleton.
  EXPECT_THAT(serve_page_asset(t, script, std::nullopt)->bytes,
              HasSubstr("\"./" + b.update.substr(std::string_view("/assets/").size()) + "\""));
}

TEST(EmbeddedPageAssets, ScriptsAndStyleSheetGetTheirTypesAndNoPolicy) {
  const PageAssetTable& t = embedded_page_assets();
  const BuiltPaths b = built_paths();
  struct Case {
    std::string path;
    std::string_view type;
  };
  for (const Case& c : {Case{b.style, "text/css"}, Case{b.script, "text/javascript"},
                        Case{b.update, "text/javascript"}}) {
    for (const std::string& asked : {c.path, c.path + "/"}) {
      const auto served = serve_page_asset(t, asked, kPolicy);
      ASSERT_TRUE(served) << asked;
      EXPECT_EQ(served->content_type, c.type) << asked;
      // A policy was passed in, so its absence shows that it goes out with HTML and not with these
      // types.
      EXPECT_FALSE(served->policy) << asked;
      EXPECT_FALSE(served->bytes.empty()) << asked;
    }
  }
  // A percent-escaped "-" names the same file.
  std::string escaped = b.style;
  // The first "-" is the one in "index-", ahead of the hash, so the replacement never touches the
  // hash itself.
  escaped.replace(escaped.find('-'), 1, "%2D");
  EXPECT_EQ(serve_page_asset(t, escaped, std::nullopt)->content_type, "text/css");
}

TEST(EmbeddedPageAssets, SkeletonPolicyAddsOneDigestPerScriptOfItsServedBytes) {
  const PageAssetTable& t = embedded_page_assets();
  const BuiltPaths b = built_paths();
  // Digests are taken over the unpacked bytes, since a browser hashes the script it receives and
  // not the stored stream.
  const std::string js = serve_page_asset(t, b.script, std::nullopt)->bytes;
  const std::string update = serve_page_asset(t, b.update, std::nullopt)->bytes;
  std::vector<std::string> digests{sha256_source(js), sha256_source(update)};
  // The table keeps its digests sorted as text, not in the order of the files.
  std::sort(digests.begin(), digests.end());
  ASSERT_EQ(t.script_digests.size(), 2u);
  EXPECT_EQ(t.script_digests[0], digests[0]);
  EXPECT_EQ(t.script_digests[1], digests[1]);
  // 8 characters of "'sha256-", 44 of base64 for 32 bytes, and the closing quote make 53.
  EXPECT_EQ(digests[0].size(), 53u);

  const auto served = serve_page_asset(t, "/", kPolicy);
  ASSERT_TRUE(served->policy);
  EXPECT_EQ(*served->policy,
            "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' "
            "'unsafe-inline'; script-src 'self' " +
                digests[0] + " " + digests[1] +
                "; connect-src 'self' ipc:; object-src 'none'; base-uri 'none'; "
                "form-action 'none'");
}

TEST(EmbeddedPageAssets, WindowIconIsAPng) {
  const std::string_view png = embedded_window_icon_png();
  ASSERT_GT(png.size(), 8u);
  // Compares the eight-byte PNG signature; the image is not decoded.
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

// ----------------------------------------------------- tables made for a case

struct FixtureTable {
  std::vector<std::string> paths, streams;
  std::vector<AssetEntry> entries;
  // These are views, so the text behind them must outlive the table's use; string literals do.
  std::vector<std::string_view> digests;
  std::vector<PageDigest> page_digests;

  // Entries must come in path order.
  FixtureTable(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [path, stream] : files) {
      paths.push_back(path);
      streams.push_back(stream);
    }
    // Entries are made after both vectors are full: a push_back can move the strings, and an entry
    // viewing one would be left dangling.
    for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], streams[i]});
  }
  // Call this once the digests are filled in, and keep the fixture alive and unchanged while the
  // table is in use.
  PageAssetTable table() const { return {entries, digests, page_digests}; }
};

TEST(ServePageAsset, FallsBackThroughHtmlThenIndexThenTheSkeleton) {
  // "/about.html" comes before "/about/index.html" in path order because "." (0x2E) sorts below
  // "/" (0x2F). Having both shows that "/about" tries the ".html" name before the folder's index.
  const FixtureTable f({{"/about.html", brotli("about")},
                        {"/about/index.html", brotli("about folder")},
                        {"/caf\xC3\xA9.css", brotli("accented")},
                        {"/docs/index.html", brotli("docs")},
                        {"/index.html", brotli("skeleton")}});
  const PageAssetTable t = f.table();
  struct Case {
    std::string_view path, bytes, type;
  };
  constexpr Case kCases[] = {
      {.path = "/about", .bytes = "about", .type = "text/html"},
      {.path = "/docs", .bytes = "docs", .type = "text/html"},
      {.path = "/docs/", .bytes = "docs", .type = "text/html"},
      {.path = "/caf%C3%A9.css", .bytes = "accented", .type = "text/css"},
      {.path = "/caf%c3%a9.css", .bytes = "accented", .type = "text/css"},
      // Malformed UTF-8 is replaced, so it names nothing and falls back.
      {.path = "/caf%E9.css", .bytes = "skeleton", .type = "text/html"},
      // A "%" that starts no escape stays as it is.
      {.path = "/100%zz", .bytes = "skeleton", .type = "text/html"},
      {.path = "/%", .bytes = "skeleton", .type = "text/html"},
      {.path = "//", .bytes = "skeleton", .type = "text/html"},
  };
  for (const Case& c : kCases) {
    const auto served = serve_page_asset(t, c.path, std::nullopt);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->bytes, c.bytes) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
}

TEST(ServePageAsset, AnEntryThatDoesNotDecompressCountsAsMissing) {
  const std::string good = brotli("the real script");
  // Half a stream may unpack to some bytes before it ends; the test requires the skeleton, not
  // that partial text.
  const std::string truncated = good.substr(0, good.size() / 2);
  const FixtureTable f({{"/a.js", "not brotli at all"},
                        {"/b.js", truncated},
                        {"/c.js", good + "trailing"},
                        {"/d.js", ""},
                        {"/index.html", brotli("skeleton")}});
  for (std::string_view path : {"/a.js", "/b.js", "/c.js", "/d.js"}) {
    const auto served = serve_page_asset(f.table(), path, std::nullopt);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->bytes, "skeleton") << path;
  }
}

TEST(ServePageAsset, WithoutAUsableSkeletonTheAnswerIsNotFound) {
  const FixtureTable broken({{"/a.js", brotli("a")}, {"/index.html", "broken"}});
  // A broken skeleton does not stop a file that has a good stream of its own.
  EXPECT_EQ(serve_page_asset(broken.table(), "/a.js", std::nullopt)->bytes, "a");
  EXPECT_FALSE(serve_page_asset(broken.table(), "/missing", std::nullopt));
  EXPECT_FALSE(serve_page_asset(broken.table(), "/", kPolicy));
  const FixtureTable none({{"/a.js", brotli("a")}});
  EXPECT_FALSE(serve_page_asset(none.table(), "", std::nullopt));
}

TEST(ServePageAsset, EmptyFileServesEmpty) {
  // Packing empty text still gives a stream of at least one byte, unlike the zero-length "/d.js"
  // entry above, so an empty result has to be told apart from a failed one.
  const FixtureTable f({{"/empty.css", brotli("")}, {"/index.html", brotli("skeleton")}});
  const auto served = serve_page_asset(f.table(), "/empty.css", std::nullopt);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, "");
  EXPECT_EQ(served->content_type, "text/css");
}

TEST(CompletePagePolicy, AddsScriptAndThisPagesInlineDigests) {
  FixtureTable f({{"/index.html", brotli("x")}});
  f.digests = {"'sha256-A'", "'sha256-B'"};
  // The 'sha256-A' and 'sha256-B' digests go to each page asked for below, while these go to the
  // page they name: "/index.html" gets S in script-src and T in style-src, but not X.
  f.page_digests = {{.html_path = "/index.html", .kind = InlineKind::Script, .source = "'sha256-S'"},
                    {.html_path = "/index.html", .kind = InlineKind::Style, .source = "'sha256-T'"},
                    {.html_path = "/other.html", .kind = InlineKind::Script, .source = "'sha256-X'"}};
  const PageAssetTable t = f.table();
  struct Case {
    std::string_view policy, html, expected;
  };
  // In the last case the page has no inline digests, so no style-src is created; the empty
  // directive between the semicolons disappears and the extra spaces are collapsed.
  constexpr Case kCases[] = {
      {.policy = "script-src 'self'; style-src 'unsafe-inline'",
       .html = "/index.html",
       .expected = "script-src 'self' 'sha256-A' 'sha256-B' 'sha256-S'; "
                   "style-src 'self' 'unsafe-inline' 'sha256-T'"},
      // A missing directive is created with 'self'; one without 'self' gets it in front.
      {.policy = "default-src 'none'",
       .html = "/other.html",
       .expected = "default-src 'none'; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-X'"},
      {.policy = "  script-src  https://cdn.test ;; object-src 'none';",
       .html = "/nothing.html",
       .expected = "script-src 'self' https://cdn.test 'sha256-A' 'sha256-B'; object-src 'none'"},
  };
  for (const Case& c : kCases) EXPECT_EQ(complete_page_policy(t, c.policy, c.html), c.expected);
}

TEST(CompletePagePolicy, WithoutDigestsThePolicyStaysAsConfigured) {
  const FixtureTable f({{"/index.html", brotli("x")}});
  EXPECT_EQ(complete_page_policy(f.table(), kPolicy, "/index.html"), kPolicy);
  // With nothing to add, no script-src is created, not even for an empty policy.
  EXPECT_EQ(complete_page_policy(f.table(), "", "/index.html"), "");
  const auto served = serve_page_asset(f.table(), "/", kPolicy);
  EXPECT_EQ(served->policy, std::string(kPolicy));
}

}  // namespace
}  // namespace quorvane
