#pragma once
// Whole numbers in variable-length bytes, seven bits to a byte, low bits
// first, the top bit set on every byte but the last: the packing of the
// program's own in-memory records, which hold many small numbers.

#include <cstdint>
#include <string_view>

#include "util/result.h"

namespace quorvane {

// Appends `v` to `out` (anything with push_back(char)).
template <class Out>
void append_varint(Out& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The number at the start of `in`, which then no longer holds it. The bytes
// are the program's own, so a number cut short is a fault of the program.
inline std::uint64_t take_varint(std::string_view& in) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    QV_CHECK(!in.empty() && shift < 64);
    const auto byte = static_cast<std::uint8_t>(in.front());
    in.remove_prefix(1);
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

}  // namespace quorvane
