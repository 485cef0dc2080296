/*
 * Converts bytes to hexadecimal text and back, decoding pair by pair and giving up at the first
 * bad digit.
 */
#include "util/hex.h"

#include <sodium.h>

namespace quorvane {

void append_hex_lower(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    // The high half comes first: 0xAF gives "a" (10), then "f" (15).
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

int hex_digit_value(char c, HexCase accepted) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (accepted == HexCase::either && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view hex, HexCase accepted) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  // Full room up front keeps push_back from moving the bytes, so the wipe on refusal reaches the
  // only buffer that held them.
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_digit_value(hex[i], accepted);
    const int lo = hex_digit_value(hex[i + 1], accepted);
    if (hi < 0 || lo < 0) {
      sodium_memzero(out.data(), out.size());
      return std::nullopt;
    }
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace quorvane
