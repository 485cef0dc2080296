#include "render/typst_src/script.h"

#include "util/utf8.h"

namespace quorvane {

namespace {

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
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

bool has_arabic_letter(std::string_view text) { return any_code_point(text, is_arabic_letter); }

bool has_arabic_vowel_sign(std::string_view text) {
  return any_code_point(text,
                        [](char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; });
}

bool has_rtl_letter(std::string_view text) {
  return any_code_point(text, [](char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
  });
}

}  // namespace quorvane
