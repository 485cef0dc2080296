#pragma once
// UTF-8 text: decoding one character, checking a whole text, Unicode white
// space and trimming it. Well-formed means what the Unicode standard allows:
// no overlong form, no surrogate, nothing beyond U+10FFFF, no sequence cut
// short. All functions are pure and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD when !valid
  std::size_t size = 0;     // bytes taken: the sequence's length, 1 when !valid
  bool valid = false;
};

// The character starting at byte `pos` of `text` (pos < text.size()). A byte
// that starts no well-formed sequence is taken alone, as an invalid U+FFFD,
// so that a caller stepping by `size` always moves on.
Utf8Char decode_utf8_char(std::string_view text, std::size_t pos);

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// `text` without the white space at both ends, read as UTF-8; inner white
// space stays, and a malformed byte is never white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace quorvane
