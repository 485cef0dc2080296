// The reader's caps at their edges, with crafted archives of deflated zeros
// (small on disk, large when read). Slow: gigabytes are decompressed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "import/pack_format.h"
#include "import/pack_read_fixture.h"
#include "import/pack_reader.h"
#include "import/zip_craft.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::CraftEntry;
using testing::craft_zip;
using testing::manifest_json;

using PackCaps = testing::PackReadTest;

// The caps, each at its edge. Deflated zeros keep the files small.
TEST_F(PackCaps, EntryCapAtItsEdge) {
  std::vector<CraftEntry> entries{{.name = "manifest.json", .bytes = manifest_json()}};
  for (int i = 1; i < 65'535; ++i) entries.push_back({.name = "e/" + std::to_string(i), .method = ZIP_CM_STORE});
  EXPECT_EQ(read(entries), "ok");
  entries.push_back({.name = "e/last", .method = ZIP_CM_STORE});
  EXPECT_EQ(read(entries), "refused: 65536 entries is over the 65535-entry cap");
}

// The large members are images: a PDF member must begin with "%PDF-", and
// zeros do not.
TEST_F(PackCaps, MemberCapAtItsEdge) {
  EXPECT_EQ(read({{.name = "manifest.json", .bytes = manifest_json()},
                  {.name = "assets/big.png", .zeros = pack::kMaxMemberBytes}}),
            "ok");
  EXPECT_EQ(read({{.name = "manifest.json", .bytes = manifest_json()},
                  {.name = "assets/big.png", .zeros = pack::kMaxMemberBytes + 1}}),
            "refused: assets/big.png is over the 268435456-byte per-entry cap");
  // An unrecognised member costs nothing, whatever it holds.
  EXPECT_EQ(read({{.name = "manifest.json", .bytes = manifest_json()},
                  {.name = "notes/big.bin", .zeros = pack::kMaxMemberBytes + 1}}),
            "ok");
}

TEST_F(PackCaps, TotalCapAtItsEdge) {
  const std::string manifest = manifest_json();
  std::vector<CraftEntry> entries{{.name = "manifest.json", .bytes = manifest}};
  std::uint64_t left = pack::kMaxPackBytes - manifest.size();
  for (int i = 0; left > 0; ++i) {
    const std::uint64_t n = std::min(left, pack::kMaxMemberBytes);
    entries.push_back({.name = "assets/" + std::to_string(i) + ".png", .zeros = n});
    left -= n;
  }
  EXPECT_EQ(read(entries), "ok");
  // One byte more: libzip copies the members already compressed.
  int err = 0;
  zip_t* za = zip_open(path_.c_str(), 0, &err);
  ASSERT_NE(za, nullptr);
  ASSERT_GE(zip_file_add(za, "assets/one.png", zip_source_buffer(za, "1", 1, 0), 0), 0);
  ASSERT_EQ(zip_close(za), 0);
  EXPECT_EQ(outcome(read_pack(platform::real_files(), path_)),
            "refused: this file is over the 2147483648-byte total cap");
}

}  // namespace
}  // namespace quorvane
