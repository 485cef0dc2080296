/*
 * Writes small zip archives for import tests, with content, method and header fields chosen entry
 * by entry, and reads archives back into the same entry form. One writer goes through libzip,
 * which streams long runs of zeros from a callback; the other lays out the bytes itself, for
 * archives libzip would not produce. Entries read from an existing archive can be altered and
 * handed to either writer, and a finished file can be patched in place. The writers and the
 * patcher use fatal gtest assertions, which leave only the helper itself, so a caller continues
 * after a failure.
 */
#include "import/zip_craft.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace quorvane::testing {
namespace {

// Progress through a run of zero bytes; pos never passes size, so the subtraction in a read cannot
// wrap.
struct Zeros {
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
};

// Lets libzip pull zeros in whatever chunks it asks for, so a huge entry needs no buffer of its
// own. With size 10 and reads of 8, it returns 8, then 2, then 0, which libzip takes as the end.
zip_int64_t zeros_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* z = static_cast<Zeros*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      z->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t n = std::min<std::uint64_t>(len, z->size - z->pos);
      std::memset(data, 0, n);
      z->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = z->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Close and free have nothing to release, since craft_zip owns the state.
    default:
      return 0;
  }
}

}  // namespace

void craft_zip(const std::filesystem::path& path, const std::vector<CraftEntry>& entries) {
  std::filesystem::remove(path);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr) << err;
  // libzip reads its sources only in zip_close, so this state must live until then; unique_ptr
  // keeps each address fixed as the vector grows.
  std::vector<std::unique_ptr<Zeros>> zeros;
  for (const CraftEntry& e : entries) {
    zip_source_t* src = nullptr;
    if (e.zeros > 0) {
      zeros.push_back(std::make_unique<Zeros>(Zeros{e.zeros, 0}));
      src = zip_source_function(za, zeros_callback, zeros.back().get());
    } else {
      // The final 0 leaves the bytes owned by the entry and not copied, so the entries must
      // outlive zip_close.
      src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    }
    ASSERT_NE(src, nullptr);
    // Without an overwrite flag, libzip refuses a name already added; craft_zip_by_hand accepts
    // duplicates.
    const zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << zip_strerror(za);
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(i), e.method, 1), 0) << zip_strerror(za);
    if (e.unix_mode != 0) {
      // Unix mode sits in the upper 16 bits of the attributes: 0xA1FF, a symlink, becomes
      // 0xA1FF0000.
      ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(e.unix_mode) << 16),
                0)
          << zip_strerror(za);
    }
    if (e.encrypted) {
      ASSERT_EQ(zip_file_set_encryption(za, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "secret"), 0)
          << zip_strerror(za);
    }
  }
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Writes local headers with data, then the central directory, then its end record. Names go in
// unchecked; unix_mode and encrypted are ignored, and any method but deflate labels the content
// unchanged.
void craft_zip_by_hand(const std::filesystem::path& path, const std::vector<CraftEntry>& entries) {
  std::string out;
  std::string central;
  // Zip integers are little-endian: 0x04034b50 in 4 bytes comes out as 50 4b 03 04.
  const auto put = [](std::string& to, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) to.push_back(static_cast<char>(v >> (8 * i)));
  };
  for (const CraftEntry& e : entries) {
    const std::string content = e.zeros > 0 ? std::string(e.zeros, '\0') : e.bytes;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    std::string data = content;
    if (e.method == ZIP_CM_DEFLATE) {
      z_stream z{};
      // Negative window bits give raw deflate without the zlib wrapper, as zip requires.
      ASSERT_EQ(::deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
      data.assign(::deflateBound(&z, static_cast<uLong>(content.size())), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
      z.avail_in = static_cast<uInt>(content.size());
      z.next_out = reinterpret_cast<Bytef*>(data.data());
      z.avail_out = static_cast<uInt>(data.size());
      ASSERT_EQ(::deflate(&z, Z_FINISH), Z_STREAM_END);
      data.resize(z.total_out);
      ::deflateEnd(&z);
      // Zeros after the end of the stream count in the declared compressed size, lowering the
      // apparent ratio: 1,000,000 bytes deflated to 1,000 and padded to 10,000 show 100 instead of
      // 1,000.
      if (e.padded_to > data.size()) data.resize(e.padded_to, '\0');
    }
    const std::uint64_t at = out.size();
    const auto method = static_cast<std::uint64_t>(e.method);
    put(out, 0x04034b50, 4); put(out, 20, 2); put(out, 0, 2); put(out, method, 2); put(out, 0, 2); put(out, 0x21, 2);
    put(out, crc, 4); put(out, data.size(), 4); put(out, content.size(), 4); put(out, e.name.size(), 2); put(out, 0, 2);
    out += e.name;
    out += data;
    put(central, 0x02014b50, 4); put(central, 20, 2); put(central, 20, 2); put(central, 0, 2); put(central, method, 2);
    put(central, 0, 2); put(central, 0x21, 2); put(central, crc, 4); put(central, data.size(), 4);
    put(central, content.size(), 4); put(central, e.name.size(), 2); put(central, 0, 2); put(central, 0, 2);
    put(central, 0, 2); put(central, 0, 2); put(central, 0, 4); put(central, at, 4);
    central += e.name;
  }
  const std::uint64_t directory_at = out.size();
  out += central;
  put(out, 0x06054b50, 4); put(out, 0, 2); put(out, 0, 2); put(out, entries.size(), 2); put(out, entries.size(), 2);
  put(out, central.size(), 4); put(out, directory_at, 4); put(out, 0, 2);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Returns a value, so it cannot use fatal assertions and checks for null itself. Every entry is
// marked stored, whatever its method in the archive.
std::vector<CraftEntry> unzip_entries(const std::filesystem::path& path) {
  std::vector<CraftEntry> out;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << err;
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    CraftEntry e{.name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0), .method = ZIP_CM_STORE};
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr);
    char buf[65536];
    for (zip_int64_t n; f != nullptr && (n = zip_fread(f, buf, sizeof buf)) > 0;) e.bytes.append(buf, static_cast<std::size_t>(n));
    if (f != nullptr) zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_discard(za);
  return out;
}

// Equal lengths keep all offsets and sizes valid. Every match is replaced, so a name changes in
// both its local header and the central directory.
void patch_file(const std::filesystem::path& path, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Kind and product are inserted without JSON escaping.
std::string manifest_json(int format, const std::string& kind, const std::string& product) {
  return R"({"product":")" + product + R"(","format":)" + std::to_string(format) + R"(,"kind":")" + kind +
         R"(","exported_at":0,"app_version":"1.0.0","scope":[]})";
}

}  // namespace quorvane::testing
