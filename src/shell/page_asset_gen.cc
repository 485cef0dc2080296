// Build tool: turns the page build's output folder into a C++ source that
// defines embedded_page_assets() (every file brotli-compressed, the SHA-256
// digests of the scripts), embedded_window_icon_png() and the same icon
// decoded to RGBA rows, embedded_window_icon_rgba(), so that the program
// does not decode it at every start.
//
//   page_asset_gen --dist <page build folder> --icon <png> --out <file.cc>
//
// It refuses, naming the file, what the shell could not serve under its
// policy: a file that is not HTML, script or style sheet, an HTML file with
// an inline script, inline style or event attribute, a folder without
// "index.html". The output is written to a temporary name and renamed, so a
// failed run leaves the previous source in place.

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/sha256.h"

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string text;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw Failure{"cannot read " + p.string()};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{"cannot read " + p.string()};
  return bytes;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Scans the tags of an HTML file for what the policy would have to admit by
// digest: a script element without a src attribute, a style element, a style
// attribute or an event-handler attribute ("on..."). Returns the first found.
std::optional<std::string> inline_code_in(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      if (end == std::string_view::npos) return "an unterminated comment";
      i = end + 3;
      continue;
    }
    ++i;
    if (i < html.size() && (html[i] == '/' || html[i] == '!')) continue;
    std::size_t j = i;
    while (j < html.size() && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-'))
      ++j;
    const std::string tag = quorvane::ascii_lower(html.substr(i, j - i));
    if (tag.empty()) continue;
    bool has_src = false;
    // Attributes up to the tag's closing ">", quoted values skipped whole.
    while (j < html.size() && html[j] != '>') {
      if (std::isspace(static_cast<unsigned char>(html[j])) || html[j] == '/') {
        ++j;
        continue;
      }
      std::size_t k = j;
      while (k < html.size() && !std::isspace(static_cast<unsigned char>(html[k])) &&
             html[k] != '=' && html[k] != '>' && html[k] != '/')
        ++k;
      const std::string name = quorvane::ascii_lower(html.substr(j, k - j));
      if (name == "src") has_src = true;
      if (name == "style") return "a style attribute on <" + tag + ">";
      if (name.size() > 2 && name.compare(0, 2, "on") == 0)
        return "an event attribute " + name + " on <" + tag + ">";
      j = k;
      if (j < html.size() && html[j] == '=') {
        ++j;
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
          const std::size_t close = html.find(html[j], j + 1);
          if (close == std::string_view::npos) return "an unterminated attribute value";
          j = close + 1;
        } else {
          while (j < html.size() && !std::isspace(static_cast<unsigned char>(html[j])) &&
                 html[j] != '>')
            ++j;
        }
      }
    }
    if (tag == "style") return std::string("an inline <style> element");
    if (tag == "script" && !has_src) return std::string("an inline <script> element");
    i = j;
  }
  return std::nullopt;
}

// Every asset is text, so the encoder is told so.
std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw Failure{"brotli compression failed"};
  out.resize(size);
  // Prove the stream reads back before it is compiled in.
  std::string back(bytes.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()),
                              &back_size, reinterpret_cast<std::uint8_t*>(back.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != bytes.size() || back != bytes)
    throw Failure{"brotli stream does not read back"};
  return out;
}

std::string sha256_source(const std::string& bytes) {
  const quorvane::Sha256Digest digest =
      quorvane::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return "'sha256-" + quorvane::base64_text(digest) + "'";
}

struct Rgba {
  int width = 0;
  int height = 0;
  std::string rows;  // width * height * 4 bytes, no padding between rows
};

// The PNG's pixels as 8-bit RGBA, an opaque alpha added where it has none.
Rgba decode_icon(const std::string& png, const fs::path& name) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) throw Failure{"no PNG decoder for " + name.string()};
  GError* e = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &e) &&
                  gdk_pixbuf_loader_close(loader, &e);
  GdkPixbuf* pix = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  GdkPixbuf* rgba = pix != nullptr ? gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0) : nullptr;
  const std::string why = e != nullptr ? e->message : "unreadable PNG";
  g_clear_error(&e);
  if (rgba == nullptr || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4) {
    if (rgba != nullptr) g_object_unref(rgba);
    g_object_unref(loader);
    throw Failure{name.string() + ": " + why};
  }
  Rgba out;
  out.width = gdk_pixbuf_get_width(rgba);
  out.height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const auto* px = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(rgba));
  for (int y = 0; y < out.height; ++y) out.rows.append(px + static_cast<std::size_t>(y) * stride, out.width * 4);
  g_object_unref(rgba);
  g_object_unref(loader);
  return out;
}

// A string literal of octal escapes only (each exactly three digits, so no
// escape can run into the next character), split over lines.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  int column = 0;
  char buf[5];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
    if (++column == 24) {
      out += "\"\n    \"";
      column = 0;
    }
  }
  out += "\"";
  return out;
}

std::string cxx_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Asset {
  std::string path;
  std::string compressed;
};

void run(const fs::path& dist, const fs::path& icon, const fs::path& out_path) {
  if (!fs::is_directory(dist)) throw Failure{dist.string() + " is not a folder"};
  std::vector<Asset> assets;
  std::vector<std::string> digests;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_directory()) continue;
    const std::string rel = fs::relative(entry.path(), dist).generic_string();
    if (!entry.is_regular_file() || entry.is_symlink())
      throw Failure{rel + " in the page build is not a regular file"};
    for (char c : rel) {
      if (static_cast<unsigned char>(c) < 0x21 || c == '"' || c == '\\' || c == '%' ||
          static_cast<unsigned char>(c) >= 0x7f)
        throw Failure{"the page build's file name " + rel + " is not a plain address"};
    }
    const std::string bytes = read_file(entry.path());
    if (ends_with(rel, ".html")) {
      if (auto found = inline_code_in(bytes))
        throw Failure{rel + " holds " + *found + "; the page's policy admits no inline code"};
    } else if (ends_with(rel, ".js")) {
      digests.push_back(sha256_source(bytes));
    } else if (!ends_with(rel, ".css")) {
      throw Failure{rel + " in the page build is not HTML, a script or a style sheet"};
    }
    assets.push_back(Asset{.path = "/" + rel, .compressed = compress(bytes)});
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.path < b.path; });
  std::sort(digests.begin(), digests.end());
  if (std::none_of(assets.begin(), assets.end(),
                   [](const Asset& a) { return a.path == "/index.html"; }))
    throw Failure{dist.string() + " has no index.html"};

  const std::string icon_bytes = read_file(icon);
  if (icon_bytes.size() < 8 || icon_bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    throw Failure{icon.string() + " is not a PNG file"};
  const Rgba icon_rgba = decode_icon(icon_bytes, icon);

  std::ostringstream cc;
  cc << "// Generated by page_asset_gen from the page build; do not edit.\n"
        "#include \"shell/page_assets.h\"\n\n"
        "namespace quorvane {\n"
        "namespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    cc << "// " << assets[i].path << "\n"
       << "constexpr char kAsset" << i << "[] =\n    " << literal(assets[i].compressed) << ";\n\n";
  }
  cc << "constexpr AssetEntry kAssets[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    cc << "    {" << cxx_string(assets[i].path) << ", std::string_view(kAsset" << i
       << ", sizeof kAsset" << i << " - 1)},\n";
  }
  cc << "};\n\n";
  if (digests.empty()) {
    cc << "constexpr std::span<const std::string_view> kScriptDigests{};\n\n";
  } else {
    cc << "constexpr std::string_view kScriptDigests[] = {\n";
    for (const std::string& d : digests) cc << "    " << cxx_string(d) << ",\n";
    cc << "};\n\n";
  }
  cc << "constexpr char kWindowIcon[] =\n    " << literal(icon_bytes) << ";\n\n"
     << "constexpr char kWindowIconRgba[] =\n    " << literal(icon_rgba.rows) << ";\n\n"
     << "constexpr PageAssetTable kTable{\n"
        "    .assets = kAssets, .script_digests = kScriptDigests, .page_digests = {}};\n\n"
        "}  // namespace\n\n"
        "const PageAssetTable& embedded_page_assets() { return kTable; }\n\n"
        "std::string_view embedded_window_icon_png() {\n"
        "  return std::string_view(kWindowIcon, sizeof kWindowIcon - 1);\n"
        "}\n\n"
        "EmbeddedRgba embedded_window_icon_rgba() {\n"
        "  return {.width = " << icon_rgba.width << ", .height = " << icon_rgba.height
     << ", .rows = std::string_view(kWindowIconRgba, sizeof kWindowIconRgba - 1)};\n"
        "}\n\n"
        "}  // namespace quorvane\n";

  const fs::path tmp = out_path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << cc.str();
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      throw Failure{"cannot write " + tmp.string()};
    }
  }
  fs::rename(tmp, out_path);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> dist, icon, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--dist") dist = argv[i + 1];
    else if (flag == "--icon") icon = argv[i + 1];
    else if (flag == "--out") out = argv[i + 1];
  }
  if (!dist || !icon || !out || argc % 2 == 0) {
    std::fprintf(stderr, "usage: page_asset_gen --dist <folder> --icon <png> --out <file.cc>\n");
    return 2;
  }
  try {
    run(*dist, *icon, *out);
  } catch (const Failure& f) {
    std::fprintf(stderr, "page_asset_gen: %s\n", f.text.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "page_asset_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
