/*
 * Answers script and direction questions about UTF-8 text by decoding it one code point at a time.
 * The yes-or-no tests share one scan that stops at the first match and differ only in the code
 * point ranges they accept. The direction search classes code points through range tables instead,
 * tried in a fixed order because some of them overlap, and skips isolated text. Nothing is kept
 * between calls.
 */
#include "render/typst_src/script.h"

#include "util/utf8.h"

namespace quorvane {

namespace {

// Empty text gives false. `pred` is never asked about ASCII, so a new test that must accept an
// ASCII character cannot go through here.
template <class Pred>
bool any_code_point(std::string_view text, Pred pred) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Plain ASCII is never one of the scripts tested here.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8_char(text, pos);
    pos += c.size;
    if (pred(c.code_point)) return true;
  }
  return false;
}

}  // namespace

bool is_arabic_letter(char32_t c) {
  // Whole blocks count, so Arabic digits such as U+0663 and the comma U+060C pass too. The
  // long-run code in text.cc ends a run at any of them.
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

bool has_arabic_letter(std::string_view text) { return any_code_point(text, is_arabic_letter); }

// Both ranges lie inside U+0600-U+06FF, so text that passes here also passes has_arabic_letter.
bool has_arabic_vowel_sign(std::string_view text) {
  return any_code_point(text,
                        [](char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; });
}

bool has_rtl_letter(std::string_view text) {
  // Broader than the strong class: a lone U+0663 passes here, while first_strong_direction finds
  // no direction in it.
  return any_code_point(text, [](char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
  });
}

namespace {

enum class Strong { none, ltr, rtl };

struct Range {
  char32_t first;
  char32_t last;
};

// Both bounds are inclusive, and the scan is linear, so a table's ranges need not be sorted.
template <std::size_t N>
bool in_ranges(char32_t c, const Range (&ranges)[N]) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// clang-format off
// Inside U+0590-U+08FF: the marks, digits and punctuation that are not
// right-to-left letters.
constexpr Range kRtlBlockWeak[] = {
    {0x0591, 0x05BD}, {0x05BE, 0x05BE}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0600, 0x060B}, {0x060C, 0x060C}, {0x060E, 0x061A}, {0x064B, 0x066C},
    {0x0670, 0x0670}, {0x06D6, 0x06ED}, {0x06F0, 0x06F9}, {0x0711, 0x0711}, {0x0730, 0x074A},
    {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x07F6, 0x07F9}, {0x07FD, 0x07FD}, {0x0816, 0x0819},
    {0x081B, 0x0823}, {0x0825, 0x0827}, {0x0829, 0x082D}, {0x0859, 0x085B}, {0x0890, 0x089F},
    {0x08CA, 0x08FF},
};

// Right-to-left letter ranges outside U+0590-U+08FF.
constexpr Range kRtlLetters[] = {
    {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFB4F}, {0xFB50, 0xFD3D}, {0xFD50, 0xFDCE},
    {0xFDF0, 0xFDFC}, {0xFE70, 0xFEFE}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

// Left-to-right letters among the symbol and punctuation blocks.
constexpr Range kLtrInSymbols[] = {
    {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2102, 0x2102}, {0x2107, 0x2107},
    {0x210A, 0x2113}, {0x2115, 0x2115}, {0x2119, 0x211D}, {0x2124, 0x2124}, {0x2126, 0x2126},
    {0x2128, 0x2128}, {0x212A, 0x212D}, {0x212F, 0x2139}, {0x213C, 0x213F}, {0x2145, 0x2149},
    {0x214E, 0x214F}, {0x2160, 0x2188}, {0x249C, 0x24E9}, {0x2800, 0x28FF}, {0x3005, 0x3007},
    {0x3021, 0x3029}, {0x3031, 0x3035}, {0x3038, 0x303C},
};

// Marks, punctuation and symbols that are not letters.
constexpr Range kNeutral[] = {
    {0x0000, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x00A9}, {0x00AB, 0x00B4}, {0x00B6, 0x00B9},
    {0x00BB, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x02B9, 0x02BA}, {0x02C2, 0x02CF},
    {0x02D2, 0x02DF}, {0x02E5, 0x02ED}, {0x02EF, 0x036F}, {0x0374, 0x0375}, {0x037E, 0x037E},
    {0x0384, 0x0385}, {0x0387, 0x0387}, {0x03F6, 0x03F6}, {0x0483, 0x0489}, {0x058A, 0x058A},
    {0x058D, 0x058F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x1FBD, 0x1FBD}, {0x1FBF, 0x1FC1},
    {0x1FCD, 0x1FCF}, {0x1FDD, 0x1FDF}, {0x1FED, 0x1FEF}, {0x1FFD, 0x1FFE}, {0x2000, 0x2BFF},
    {0x2CE5, 0x2CEA}, {0x2CEF, 0x2CF1}, {0x2CF9, 0x2CFF}, {0x2D7F, 0x2D7F}, {0x2DE0, 0x303F},
    {0x3099, 0x309C}, {0x30A0, 0x30A0}, {0x30FB, 0x30FB}, {0x31C0, 0x31E3}, {0x4DC0, 0x4DFF},
    {0xA490, 0xA4C6}, {0xA700, 0xA721}, {0xD800, 0xDFFF}, {0xFB1E, 0xFB1E}, {0xFB29, 0xFB29},
    {0xFD3E, 0xFD4F}, {0xFDCF, 0xFDCF}, {0xFDFD, 0xFE6F}, {0xFEFF, 0xFF20}, {0xFF3B, 0xFF40},
    {0xFF5B, 0xFF65}, {0xFFDD, 0xFFFF}, {0x1F000, 0x1FFFF}, {0xE0000, 0xE0FFF},
};

// clang-format on

Strong strong_class(char32_t c) {
  // The marks come first because U+200E and U+200F also lie in kNeutral's 0x2000-0x2BFF, which
  // would make them none.
  if (c == 0x200E) return Strong::ltr;
  if (c == 0x200F || c == 0x061C) return Strong::rtl;
  // This block is settled here and reaches no later table: U+0663 falls in 0x064B-0x066C and gives
  // none, U+0628 is in no weak range and gives rtl.
  if (c >= 0x0590 && c <= 0x08FF) return in_ranges(c, kRtlBlockWeak) ? Strong::none : Strong::rtl;
  if (in_ranges(c, kRtlLetters)) return Strong::rtl;
  // Must precede kNeutral, whose wide ranges cover these letters: U+2102 would otherwise be none.
  if (in_ranges(c, kLtrInSymbols)) return Strong::ltr;
  if (in_ranges(c, kNeutral)) return Strong::none;
  // Whatever no table lists is a left-to-right letter, such as U+4E00. U+FFFD is listed as
  // neutral, so malformed bytes set no direction.
  return Strong::ltr;
}

constexpr char32_t kFirstIsolate = 0x2066;  // LRI, RLI, FSI
constexpr char32_t kLastIsolate = 0x2068;
constexpr char32_t kPopIsolate = 0x2069;

}  // namespace

std::optional<Dir> first_strong_direction(std::string_view text) {
  std::size_t pos = 0;
  int isolates = 0;
  while (pos < text.size()) {
    const Utf8Char u = decode_utf8_char(text, pos);
    pos += u.size;
    const char32_t c = u.code_point;
    // Isolates nest, so a depth is counted. An isolate left open hides the rest of the text. In
    // U+2066 "abc" U+2069 U+0628 the depth goes 1, then 0, the Latin letters are passed over, and
    // the result is rtl.
    if (c >= kFirstIsolate && c <= kLastIsolate) {
      ++isolates;
    } else if (c == kPopIsolate) {
      // A closing mark without an opener is ignored; a negative depth would keep later letters
      // from being tested.
      if (isolates > 0) --isolates;
    } else if (isolates == 0) {
      switch (strong_class(c)) {
        case Strong::ltr:
          return Dir::ltr;
        case Strong::rtl:
          return Dir::rtl;
        case Strong::none:
          break;
      }
    }
  }
  // Also the result for empty text; append_free_text then leaves the surrounding direction in
  // force.
  return std::nullopt;
}

}  // namespace quorvane
