/*
 * Turns typed decimal text into scaled integers, and scaled integers back into editing or display
 * text, without floating point. Reading trims the text, gathers integer and fraction digits into
 * one number through push_digit, then pads with zeros up to the requested scale; parse_decimal_i64
 * narrows the outcome. Both writers take the digits of the magnitude and place the point by
 * counting from the right, so the sign is written separately. The append forms add to the caller's
 * string and the format forms wrap them.
 */
#include "money/decimal.h"

#include <algorithm>
#include <charconv>

namespace quorvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// v * 10 + digit, or false when that leaves the signed 128-bit range. v >= 0.
// By hand because from_chars has no 128-bit form.
bool push_digit(Int128& v, int digit) {
  constexpr Int128 kLimit = kInt128Max / 10;
  constexpr int kLastDigit = static_cast<int>(kInt128Max % 10);
  // Tested before the multiplication, because signed overflow is undefined behaviour. With a
  // maximum of 127, a v of 12 would still take a 7 but not an 8. On refusal v is left unchanged.
  if (v > kLimit || (v == kLimit && digit > kLastDigit)) return false;
  v = v * 10 + digit;
  return true;
}

// The decimal digits of a magnitude, without leading zeros ("0" for zero).
struct Digits {
  // Not null-terminated: only the first len characters may be read.
  char buf[20];
  std::size_t len;
  explicit Digits(std::uint64_t v) {
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    len = static_cast<std::size_t>(res.ptr - buf);  // 20 characters hold every 64-bit value.
  }
};

std::uint64_t magnitude(std::int64_t v) {
  // Unsigned negation keeps the most negative value exact.
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

struct StyleMarks {
  char thousands;
  char decimal;
};

StyleMarks marks_of(NumberStyle style) {
  switch (style) {
    case NumberStyle::comma_thousands_period_decimal:
      return {',', '.'};
    case NumberStyle::period_thousands_comma_decimal:
      return {'.', ','};
    case NumberStyle::space_thousands_comma_decimal:
      return {' ', ','};
  }
  return {',', '.'};
}


}  // namespace

std::string_view number_style_sample(NumberStyle style) {
  switch (style) {
    case NumberStyle::comma_thousands_period_decimal:
      return "1,234.56";
    case NumberStyle::period_thousands_comma_decimal:
      return "1.234,56";
    case NumberStyle::space_thousands_comma_decimal:
      return "1 234,56";
  }
  return "1,234.56";
}

NumberStyle number_style_from_sample(std::string_view text) {
  for (const NumberStyle style : enum_values<NumberStyle>())
    if (number_style_sample(style) == text) return style;
  // Unknown text is not reported, so a caller cannot tell it from a true match of this style.
  return NumberStyle::comma_thousands_period_decimal;
}

MoneyResult<Int128> parse_decimal_text(std::string_view text, std::uint32_t max_decimals) {
  const std::string_view s = trim_unicode_space(text);
  const std::size_t n = s.size();
  if (n == 0) return unexpected(MoneyError::invalid_number());
  // The sign is tested before any digit, so "-0" and "-abc" are both refused as negative.
  if (s[0] == '-') return unexpected(MoneyError::negative_not_allowed());
  std::size_t i = 0;
  if (s[0] == '+') {
    i = 1;
    if (n == 1) return unexpected(MoneyError::invalid_number());
  }

  Int128 value = 0;
  const std::size_t int_begin = i;
  while (i < n && is_digit(s[i])) {
    if (!push_digit(value, s[i] - '0')) return unexpected(MoneyError::overflow());
    ++i;
  }
  const bool has_int_digits = i > int_begin;

  std::string_view fraction;
  // "5." reads as 5 and ".5" as 0.5; at least one side of the point must have digits.
  if (i < n && s[i] == '.') {
    ++i;
    if (i < n && is_digit(s[i])) {
      const std::size_t frac_begin = i;
      while (i < n && is_digit(s[i])) ++i;
      fraction = s.substr(frac_begin, i - frac_begin);
    } else if (i < n || !has_int_digits) {
      // A point followed by a non-digit, or a lone point without digits.
      return unexpected(MoneyError::invalid_number());
    }
  }
  if (!has_int_digits && fraction.empty()) return unexpected(MoneyError::invalid_number());
  if (i != n) return unexpected(MoneyError::invalid_number());
  if (fraction.size() > max_decimals) {
    return unexpected(MoneyError::too_many_decimal_places(max_decimals));
  }

  // These digits continue the same number: "12.5" with max_decimals 2 goes from 12 to 125, then to
  // 1250 by scaling. They are added only now, so a stray character or too many decimals is
  // reported ahead of an overflow in the fraction.
  for (char c : fraction)
    if (!push_digit(value, c - '0')) return unexpected(MoneyError::overflow());
  // Scale up to max_decimals. A zero stays zero whatever the scale, and any
  // other value overflows within 39 steps, so the loop is short.
  if (value != 0) {
    for (std::size_t k = fraction.size(); k < max_decimals; ++k)
      if (!push_digit(value, 0)) return unexpected(MoneyError::overflow());
  }
  return value;
}

MoneyResult<std::int64_t> parse_decimal_i64(std::string_view text, std::uint32_t max_decimals) {
  QV_ASSIGN_OR_RETURN(Int128 v, parse_decimal_text(text, max_decimals));
  return narrow_to_i64(v);
}

void append_scaled_decimal(std::string& out, std::int64_t value, std::uint32_t scale,
                           std::uint32_t min_decimals) {
  if (value < 0) out += '-';
  const Digits d(magnitude(value));
  if (scale == 0) {
    out.append(d.buf, d.len);
    return;
  }
  min_decimals = std::min(min_decimals, scale);
  // The fraction is `pad` zeros followed by the last digits of the magnitude.
  const std::size_t pad = scale > d.len ? scale - d.len : 0;
  // 1234 at scale 2 has two whole digits and the tail "34"; 5 at scale 3 has no whole digits and a
  // pad of 2, giving "0.005".
  const std::size_t whole_len = d.len > scale ? d.len - scale : 0;
  const char* tail = d.buf + whole_len;
  auto frac_at = [&](std::size_t p) { return p < pad ? '0' : tail[p - pad]; };

  std::size_t kept = scale;
  while (kept > min_decimals && frac_at(kept - 1) == '0') --kept;

  if (whole_len == 0) {
    out += '0';
  } else {
    out.append(d.buf, whole_len);
  }
  // With the whole fraction trimmed the point goes too: 1000 at scale 3 reads "1".
  if (kept == 0) return;
  out += '.';
  // Only zero can be trimmed back into its padding: at scale 3 with one decimal it has a pad of 2
  // but kept is 1, and it must read "0.0".
  out.append(std::min(pad, kept), '0');
  if (kept > pad) out.append(tail, kept - pad);
}

std::string format_scaled_decimal(std::int64_t value, std::uint32_t scale, std::uint32_t min_decimals) {
  std::string out;
  append_scaled_decimal(out, value, scale, min_decimals);
  return out;
}

void append_money_amount(std::string& out, std::int64_t minor, std::uint8_t digits, NumberStyle style) {
  const StyleMarks marks = marks_of(style);
  const Digits d(magnitude(minor));
  const std::size_t whole_len = d.len > digits ? d.len - digits : 0;

  if (minor < 0) out += '-';
  if (whole_len == 0) {
    out += '0';
  } else {
    // The leading group takes one to three digits, so no separator comes first: five whole digits
    // split into 2 and 3, six into 3 and 3.
    std::size_t group = whole_len % 3 == 0 ? 3 : whole_len % 3;
    out.append(d.buf, group);
    for (std::size_t p = group; p < whole_len; p += 3) {
      out += marks.thousands;
      out.append(d.buf + p, 3);
    }
  }
  if (digits == 0) return;
  out += marks.decimal;
  // An amount shorter than its fraction is filled on the left: 5 with two digits becomes "0.05".
  const std::size_t pad = digits > d.len ? digits - d.len : 0;
  out.append(pad, '0');
  out.append(d.buf + whole_len, d.len - whole_len);
}

std::string format_money_amount(std::int64_t minor, std::uint8_t digits, NumberStyle style) {
  std::string out;
  // Room for the sign, digits, separators and decimal mark, plus up to `digits` padding zeros.
  out.reserve(32 + digits);
  append_money_amount(out, minor, digits, style);
  return out;
}

}  // namespace quorvane
