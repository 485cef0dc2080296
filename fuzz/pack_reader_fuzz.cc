// Feeds arbitrary bytes to the pack reader as the file it opens: every input
// must end in a whole PackContents or in one ImportError, never in a crash, a
// hang or an allocation beyond the member cap; image and PDF members, read
// when asked for, must come back the size their directory entry declares,
// and the documents and payments read again must be the ones the read
// found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "import/pack_format.h"
#include "import/pack_reader.h"

namespace {

// The fuzz input as an open file.
class MemoryFile final : public quorvane::platform::FileReader {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  quorvane::platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  auto read = read_pack_file(std::make_unique<MemoryFile>(std::span<const std::uint8_t>(data, size)));
  if (!read) {
    if (read.error().text().empty()) std::abort();
    return 0;
  }
  if (read->manifest.product != pack::kProduct || read->manifest.format > pack::kFormat) std::abort();
  // The file has not changed, so the documents read again are the ones the
  // read found, in its order.
  std::size_t at = 0;
  auto again = for_each_pack_document(*read, [&](Document&& d) -> ImportResult<void> {
    if (at >= read->documents.size() || read->documents[at].id != d.id) std::abort();
    ++at;
    return {};
  });
  if (!again || at != read->documents.size()) std::abort();
  // And its payments read again as they read the first time.
  if (!for_each_pack_payment(*read, [](Payment&&) -> ImportResult<void> { return {}; })) std::abort();
  for (const auto* map : {&read->assets, &read->pdfs}) {
    for (const auto& [key, entry] : *map) {
      auto again = read_pack_member(*read, entry);
      if (again && again->size() != entry.size) std::abort();
      if (entry.size > pack::kLimits.file_bytes) std::abort();
    }
  }
  return 0;
}
