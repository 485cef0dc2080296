#pragma once
// Script tests over UTF-8 text, used to choose direction, fonts and text
// edges. A byte sequence that is not valid UTF-8 counts as U+FFFD, one byte
// at a time, so no input is refused. Pure; any thread.

#include <cstddef>
#include <string_view>

namespace quorvane {

// An Arabic letter: a code point in U+0600-U+06FF, U+0750-U+077F,
// U+08A0-U+08FF, U+FB50-U+FDFF or U+FE70-U+FEFF.
bool is_arabic_letter(char32_t c);
bool has_arabic_letter(std::string_view text);

// An Arabic vowel sign: U+064B-U+065F or U+0670.
bool has_arabic_vowel_sign(std::string_view text);

// A right-to-left letter: U+0590-U+08FF, U+FB1D-U+FDFF or U+FE70-U+FEFF.
bool has_rtl_letter(std::string_view text);

}  // namespace quorvane
