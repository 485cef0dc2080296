#pragma once
// Image bytes the image and storage tests feed in.

#include <cstdint>
#include <vector>

namespace quorvane::testing {

// A valid 3 x 2 PNG, 8-bit RGB, 73 bytes.
const std::vector<std::uint8_t>& tiny_png();

}  // namespace quorvane::testing
