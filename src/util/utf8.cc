/*
 * Decodes, checks and trims UTF-8 without allocating. The decoder is the one place that judges
 * whether a sequence is well formed; validation and trimming step through the text by the size it
 * returns. Validation adds a fast path for ASCII, and trimming works inward from both ends.
 */
#include "util/utf8.h"

#include <cstring>

namespace quorvane {

namespace {

constexpr Utf8Char kInvalid{0xFFFD, 1, false};

}  // namespace

// The lead byte gives the length, its own payload bits and the least code point that needs that
// length. E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
Utf8Char decode_utf8_char(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // Must precede the loop, which reads the continuation bytes without a bounds check.
  if (text.size() - pos < len) return kInvalid;
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(i);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence starts
  // at.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, len, true};
}

bool is_valid_utf8(std::string_view text) {
  const char* data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Stored texts are mostly ASCII: skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      // A byte outside ASCII has its top bit set, so one mask tests all eight, whatever the byte
      // order.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_char(text, i);
    if (!c.valid) return false;
    i += c.size;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8_char(text, begin);
    if (!c.valid || !is_unicode_white_space(c.code_point)) break;
    begin += c.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Every white space character is at most three bytes long.
    std::size_t start = end - 1;
    while (start > begin && end - start < 3 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Utf8Char c = decode_utf8_char(text, start);
    // The character must end exactly at `end`: in a space followed by a stray 0x80, the step back
    // finds the space, but its size of 1 stops short, so trimming ends there.
    if (!c.valid || start + c.size != end || !is_unicode_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quorvane
