#pragma once
// The fixture of the reader's tests: an archive crafted in a private folder
// and read back as a pack, answered as the error text or "ok".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/pack_reader.h"
#include "import/zip_craft.h"
#include "support/temp_dir.h"

namespace quorvane::testing {

class PackReadTest : public ::testing::Test {
 protected:
  // Reads an archive of `entries`; the error text or "ok".
  std::string read(const std::vector<CraftEntry>& entries) {
    craft_zip(path_, entries);
    return outcome(read_pack(platform::real_files(), path_));
  }
  static std::string outcome(const ImportResult<PackContents>& r) { return r ? "ok" : r.error().text(); }

  TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "in.cvpack";
};

}  // namespace quorvane::testing
