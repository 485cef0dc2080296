#pragma once
// Standard base64 (RFC 4648, "+/" with "=" padding) of bytes, as a data: URL
// or a policy hash carries it.

#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

std::string base64_text(std::span<const std::uint8_t> bytes);

}  // namespace quorvane
