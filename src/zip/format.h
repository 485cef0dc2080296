#pragma once
// The fixed values of PKWARE's .ZIP format that the reader and the writer
// both speak.

#include <cstdint>

namespace quorvane::zip {

// The signatures that open each record (little-endian).
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kEnd64Signature = 0x06064b50;
inline constexpr std::uint32_t kLocator64Signature = 0x07064b50;
// The compression methods read: none, and deflate.
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
// The general-purpose flag that marks a name as UTF-8.
inline constexpr std::uint16_t kUtf8Flag = 0x0800;
// The upper byte of "version made by" of an archive made on Unix, whose
// external attributes carry the mode in their upper half.
inline constexpr std::uint8_t kMadeByUnix = 3;

}  // namespace quorvane::zip
