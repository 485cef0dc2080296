#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte, high digit first:
// the one spelling of digests, keys, salts, identifiers and file-name parts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Which digits a decoder takes for 10 to 15. Text this program wrote and
// reads back alone (file names) takes only the spelling it writes, so one
// value has one name; settings and references a person may have copied take
// either case.
enum class HexCase { either, lower_only };

// The value of one hexadecimal digit, or -1 for any other character.
int hex_digit_value(char c, HexCase accepted = HexCase::either);

// The bytes of `hex`, two digits a byte, high digit first: none when its
// length is odd or any character is not a digit. Empty text is no bytes.
// A secret decoded here is the caller's to zero; a refused text leaves no
// copy of its bytes behind.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view hex, HexCase accepted = HexCase::either);

}  // namespace quorvane
