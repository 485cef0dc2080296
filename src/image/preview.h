#pragma once
// The reduced copy of a stored image that previews show, so that a preview
// never carries the full image the issued document prints.

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane {

// The long side of a preview copy.
inline constexpr int kPreviewLongSide = 400;

// The preview copy of stored image bytes (PNG or JPEG, as normalisation
// stores them): an image whose long side exceeds 400 px scaled to 400 px
// with a bilinear filter and encoded as PNG. Sides round half away from
// zero and never reach 0. None when the stored bytes are to be used as
// they are: small enough, not decodable, or not encodable.
//
// Any thread; the codec is initialised on first use.
std::optional<std::vector<std::uint8_t>> reduce_image_for_preview(const std::vector<std::uint8_t>& stored);

}  // namespace quorvane
