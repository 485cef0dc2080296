/*
 * Continues a running CRC-32 by handing the bytes to libdeflate.
 */
#include "zip/crc32.h"

#include <libdeflate.h>

namespace quorvane::zip {

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace quorvane::zip
