#pragma once
// The CRC-32 of a member's bytes (the ZIP's, zlib's crc32), as the reader
// checks it. A pack's PDFs and its list of documents are most of what an
// inspection reads, so the sum comes from libdeflate, which folds 16 bytes
// at a time by carry-less multiplication where the processor has it: about
// two and a half times zlib's own crc32 on the same bytes.

#include <cstdint>
#include <span>

namespace quorvane::zip {

// The CRC-32 of `bytes` continued from `crc` (0 for none yet), as
// zlib's crc32(crc, bytes) answers it.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::zip
