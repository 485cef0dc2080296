/*
 * Makes random UUIDs and converts between their 16 bytes and their text. Parsing relies on the
 * shape check having passed, and making one relies on the writer filling a string already of full
 * size.
 */
#include "util/uuid.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>


namespace quorvane {

std::string new_uuid_v4() {
  // sodium_init is idempotent and thread-safe; a failure means the system has
  // no usable random source, which we cannot work around.
  if (sodium_init() < 0) std::abort();
  std::array<std::uint8_t, 16> b{};
  randombytes_buf(b.data(), b.size());
  // Keeps the low four random bits and sets the version: 0xAB becomes 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  // Sets the top two bits to the variant 10, so this byte's first digit is 8, 9, a or b.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out(kUuidTextSize, '-');
  write_uuid_text(b, out.data());
  return out;
}

// `out` needs room for 36 characters; no terminating null is written.
void write_uuid_text(std::span<const std::uint8_t, 16> bytes, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A hyphen before the 5th, 7th, 9th and 11th bytes.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kDigits[bytes[i] >> 4];
    *out++ = kDigits[bytes[i] & 0x0f];
  }
}

std::optional<UuidBytes> uuid_bytes(std::string_view t) {
  if (!looks_like_uuid(t)) return std::nullopt;
  UuidBytes b{};
  std::size_t at = 0;
  // Correct only for 0-9 and a-f, which the shape check above has ensured.
  const auto digit = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::uint8_t& byte : b) {
    // Hyphens stand only between whole bytes, so looking before each pair is enough.
    if (t[at] == '-') ++at;
    byte = static_cast<std::uint8_t>(digit(t[at]) << 4 | digit(t[at + 1]));
    at += 2;
  }
  return b;
}

bool looks_like_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace quorvane
