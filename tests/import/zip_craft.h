#pragma once
// Archives made by hand for the reader's tests: any names, sizes, methods
// and encryption, with large members made of zeros generated as libzip asks
// for them (deflated, they stay small on disk).

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

struct CraftEntry {
  std::string name{};
  std::string bytes{};        // the content, unless `zeros` is set
  std::uint64_t zeros = 0;    // a content of this many zero bytes
  std::int32_t method = ZIP_CM_DEFLATE;
  bool encrypted = false;
  std::uint32_t unix_mode = 0;  // file type and permissions when not 0 (0120777: a symbolic link)
  // craft_zip_by_hand only: a deflated member's data padded after the end
  // of its stream with zero bytes to this many, when that is more.
  std::uint64_t padded_to = 0;
};

// The members of an archive in order, each with its bytes, stored.
std::vector<CraftEntry> unzip_entries(const std::filesystem::path& path);

// Writes the archive; fails the test when libzip refuses.
void craft_zip(const std::filesystem::path& path, const std::vector<CraftEntry>& entries);

// Writes the archive by hand with zlib (stored or deflated members, no
// encryption, no modes): with `padded_to`, a member of any ratio of its
// declared size to its compressed size, since a deflate stream ends by
// itself and no reader takes the padding after it for data.
void craft_zip_by_hand(const std::filesystem::path& path, const std::vector<CraftEntry>& entries);

// Replaces every occurrence of `from` in the file by `to` (of the same
// length): a way to give two entries one name, which libzip refuses.
void patch_file(const std::filesystem::path& path, const std::string& from, const std::string& to);

// A manifest of this product with the given format and kind.
std::string manifest_json(int format = 1, const std::string& kind = "pack",
                          const std::string& product = "com.corvellanstudio.quorvane");

}  // namespace quorvane::testing
