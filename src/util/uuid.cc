#include "util/uuid.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "util/hex.h"

namespace quorvane {

std::string new_uuid_v4() {
  // sodium_init is idempotent and thread-safe; a failure means the system has
  // no usable random source, which we cannot work around.
  if (sodium_init() < 0) std::abort();
  std::array<std::uint8_t, 16> b{};
  randombytes_buf(b.data(), b.size());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  const std::span<const std::uint8_t> bytes(b);
  std::string out;
  out.reserve(36);
  append_hex_lower(bytes.first(4), out);
  for (const std::size_t at : {4, 6, 8}) {
    out.push_back('-');
    append_hex_lower(bytes.subspan(at, 2), out);
  }
  out.push_back('-');
  append_hex_lower(bytes.subspan(10), out);
  return out;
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
