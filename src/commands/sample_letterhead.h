#pragma once
// The sample letterhead: a complete, plainly fake setup a new user can try
// the program with.

#include <cstdint>
#include <span>

namespace quorvane {

// The compiled-in sample pictures, PNG: the logo (280 x 104 px) and the
// signature (240 x 90 px).
std::span<const std::uint8_t> sample_logo_png();
std::span<const std::uint8_t> sample_signature_png();

}  // namespace quorvane
