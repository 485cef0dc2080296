#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte, high digit first:
// the one spelling of digests, keys, salts, identifiers and file-name parts.

#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

// Appends the digits of `bytes` to `out`. Room for all of them is reserved
// before the first is written, so a secret written here leaves no copy in a
// buffer given up on the way (callers zero `out` itself when done).
void append_hex_lower(std::span<const std::uint8_t> bytes, std::string& out);

// The digits of `bytes` as a text of their own.
inline std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex_lower(bytes, out);
  return out;
}

}  // namespace quorvane
