/*
 * Appends JSON text to the caller's string and works out commas, line breaks and indentation from
 * a little state. first_ tells whether the open container is still empty, outer_first_ saves that
 * flag for the enclosing ones, and its size is the current depth. Value methods begin with
 * before_value, which writes the separator unless key has already done so and set after_key_.
 * String text is scanned by plain_prefix, so that append_json_string can copy whole runs between
 * escapes.
 */
#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/decoder.h"
#include "json/error.h"
#include "util/hex.h"

namespace quorvane::json {

namespace {

// 0: copied as it stands; otherwise the letter after the backslash ('u' for \u00XX).
constexpr auto kEscape = [] {
  std::array<char, 256> t{};
  // All control characters get the long form first; the assignments below then replace it for
  // those with a short escape.
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

namespace {

// The length of the leading part of [p, end) that needs no escape.
std::size_t plain_prefix(const char* p, const char* end) {
  const char* q = p;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  // Whole blocks of 16 only, so no load reads past the end; the table loop below handles the
  // remaining bytes.
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // The minimum is unsigned, so bytes from 0x80 up, as in UTF-8 sequences, do not count as
    // control characters.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, control), v);  // v <= 0x1F
    const __m128i hit = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first byte to escape: with
    // q - p = 16 and mask 0b1000 the result is 19.
    if (m != 0) return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(__builtin_ctz(m));
    q += 16;
  }
#endif
  while (q != end && kEscape[static_cast<unsigned char>(*q)] == 0) ++q;
  return static_cast<std::size_t>(q - p);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  std::size_t plain = plain_prefix(p, end);
  if (plain == s.size()) {
    // The usual case: one append of the whole quoted text.
    const std::size_t at = out.size();
    out.resize(at + s.size() + 2);
    char* o = out.data() + at;
    o[0] = '"';
    std::memcpy(o + 1, p, s.size());
    o[s.size() + 1] = '"';
    return;
  }
  out.push_back('"');
  // Each turn copies a plain run and then one escape, so two adjacent escapes simply have a run of
  // length zero between them.
  while (p != end) {
    out.append(p, plain);
    p += plain;
    // After the last run there is no byte left to look up.
    if (p == end) break;
    const char e = kEscape[static_cast<unsigned char>(*p)];
    if (e == 'u') {
      const auto c = static_cast<std::uint8_t>(*p);
      out.append("\\u00", 4);
      append_hex_lower(std::span(&c, 1), out);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, 2);
    }
    ++p;
    plain = plain_prefix(p, end);
  }
  out.push_back('"');
}

Writer::Writer(std::string& out, Style style, int level)
    : out_(out), pretty_(style == Style::Pretty), level_(level < 0 ? 0 : level) {}

void Writer::newline_indent(int depth) {
  out_.push_back('\n');
  // Two blanks per level: with level_ 1 and depth 2 the line starts with six.
  out_.append(static_cast<std::size_t>(2 * (level_ + depth)), ' ');
}

void Writer::before_value() {
  // The key has already written the comma and indentation, so its value follows directly. The flag
  // is cleared so that the next value is not mistaken for a key's.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Returning here leaves the top-level value without a comma or line break, in pretty layout too.
  if (outer_first_.empty()) return;  // the top-level value
  if (!first_) out_.push_back(',');
  first_ = false;
  if (pretty_) newline_indent(static_cast<int>(outer_first_.size()));
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  outer_first_.push_back(first_);
  first_ = true;
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  outer_first_.push_back(first_);
  first_ = true;
}

void Writer::end_object() {
  // Read before the outer flag is restored, since it decides whether the bracket goes on its own
  // line or closes as {}.
  const bool empty = first_;
  first_ = outer_first_.back();
  outer_first_.pop_back();
  if (pretty_ && !empty) newline_indent(static_cast<int>(outer_first_.size()));
  out_.push_back('}');
}

void Writer::end_array() {
  const bool empty = first_;
  first_ = outer_first_.back();
  outer_first_.pop_back();
  if (pretty_ && !empty) newline_indent(static_cast<int>(outer_first_.size()));
  out_.push_back(']');
}

void Writer::key(std::string_view k) {
  const bool comma = !first_;
  first_ = false;
  after_key_ = true;
  // The limit fits the buffer: 60 key bytes plus a comma, two quotes and a colon make 64. Longer
  // keys, keys with escapes and pretty layout take the general path below.
  if (!pretty_ && k.size() <= 60 && plain_prefix(k.data(), k.data() + k.size()) == k.size()) {
    // A declared key: the separator, the quoted key and the colon in one go.
    char buf[64];
    std::size_t n = 0;
    if (comma) buf[n++] = ',';
    buf[n++] = '"';
    std::memcpy(buf + n, k.data(), k.size());
    n += k.size();
    buf[n++] = '"';
    buf[n++] = ':';
    out_.append(buf, n);
    return;
  }
  if (comma) out_.push_back(',');
  if (pretty_) newline_indent(static_cast<int>(outer_first_.size()));
  append_json_string(out_, k);
  if (pretty_) {
    out_.append(": ", 2);
  } else {
    out_.push_back(':');
  }
}

void Writer::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  if (b) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
}

void Writer::null() {
  before_value();
  out_.append("null", 4);
}

void Writer::int64(std::int64_t v) {
  before_value();
  // The longest 64-bit values take 20 characters, sign included, so to_chars always has room; it
  // writes no NUL, hence the append up to ptr.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::uint64(std::uint64_t v) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::float64(double v) {
  before_value();
  if (!std::isfinite(v)) {
    // Appended directly because before_value has already run; going through null() would run it
    // again and put a second comma into an array.
    out_.append("null", 4);
    return;
  }
  char buf[40];
  out_.append(buf, format_f64(v, buf));
}

void Writer::raw_value(std::string_view json) {
  before_value();
  out_.append(json);
}

}  // namespace quorvane::json
