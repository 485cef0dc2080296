#pragma once
// A normalised image as storage takes it: a plain record, so that storage
// reads it without linking the codec. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// The result of a normalisation: the encoded image and its pixel size.
struct NormalisedImage {
  std::vector<std::uint8_t> bytes;
  std::string mime;  // "image/png" or "image/jpeg"
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

}  // namespace quorvane
