// Feeds arbitrary bytes to the image normalisation: every input must end in
// a complete image within the size cap or in one refusal, never in a crash,
// a hang or an allocation beyond the decoder limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/images.h"

// One codec worker thread: fuzz inputs are small, and waking a pool of
// workers for each of them costs more than the work itself.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VIPS_CONCURRENCY", "1", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  // The parity of the length picks the flag, so that both paths are explored
  // without spending any of the content's own bytes on it.
  const WhiteTransparent flag = size % 2 ? WhiteTransparent::Yes : WhiteTransparent::No;
  auto result = normalise_asset_image(std::span<const std::uint8_t>(data, size), flag);
  if (result) {
    const NormalisedImage& image = *result;
    const bool png = image.mime == "image/png";
    const bool jpeg = image.mime == "image/jpeg";
    if (image.bytes.empty() || (!png && !jpeg) || image.w == 0 || image.h == 0 ||
        image.w > kMaxNormalisedLongSide || image.h > kMaxNormalisedLongSide ||
        (jpeg && flag == WhiteTransparent::Yes)) {
      std::abort();
    }
  } else if (result.error().text().empty()) {
    std::abort();
  }
  return 0;
}
