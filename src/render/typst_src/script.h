#pragma once
// Script tests over UTF-8 text, used to choose direction, fonts and text
// edges. A byte sequence that is not valid UTF-8 counts as U+FFFD, one byte
// at a time, so no input is refused. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/layout_enums.h"

namespace quorvane {

// An Arabic letter: a code point in U+0600-U+06FF, U+0750-U+077F,
// U+08A0-U+08FF, U+FB50-U+FDFF or U+FE70-U+FEFF.
bool is_arabic_letter(char32_t c);
bool has_arabic_letter(std::string_view text);

// An Arabic vowel sign: U+064B-U+065F or U+0670.
bool has_arabic_vowel_sign(std::string_view text);

// A right-to-left letter: U+0590-U+08FF, U+FB1D-U+FDFF or U+FE70-U+FEFF.
bool has_rtl_letter(std::string_view text);

// The base direction a careful typesetter gives a paragraph of `text`: that
// of its first strongly directional character, right to left for the
// Hebrew, Arabic and other right-to-left letters (bidi classes R and AL),
// left to right for every other letter (class L), the marks U+200E and
// U+200F counting as letters of their direction. Text inside an isolate
// (U+2066-U+2068 up to the matching U+2069) is skipped. Digits, punctuation,
// symbols and combining marks are not strong; a text without any strong
// character has none. Line feeds do not restart the search: the text is
// placed as one unit, so its first strong character sets it all.
//
// The classes come from ranges of the Unicode character database rather
// than from its full table; a rare symbol inside a letter block may count as
// a letter, which can only matter when it comes before every letter.
std::optional<Dir> first_strong_direction(std::string_view text);

}  // namespace quorvane
