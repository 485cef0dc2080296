/*
 * Renders numbers and decode failures as text. The describe functions phrase a value that was
 * found, such as integer `3`, and invalid_type and its siblings set such a phrase beside what was
 * expected in a JsonError. Floating-point values pass through format_f64, which gets shortest
 * round-trip digits from the standard library and lays them out itself. No message built here
 * holds a position, and nothing is shared between calls.
 */
#include "json/error.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvane::json {

double Number::as_double() const {
  switch (kind) {
    // Integers beyond 2^53 may be rounded here, since a double cannot hold each of them exactly.
    case Kind::PosInt: return static_cast<double>(u);
    case Kind::NegInt: return static_cast<double>(i);
    case Kind::Float: break;
  }
  return f;
}

// Kinds must match before values are compared, so an integer 1 and a float 1.0 are unequal. Two
// NaNs count as equal, unlike under the built-in comparison, and 0.0 equals -0.0.
bool operator==(const Number& a, const Number& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Number::Kind::PosInt: return a.u == b.u;
    case Number::Kind::NegInt: return a.i == b.i;
    case Number::Kind::Float: break;
  }
  return a.f == b.f || (std::isnan(a.f) && std::isnan(b.f));
}

namespace {

// Writes the exponent without a plus sign or padding and returns the new end. The limit of 8 is
// not checked against the caller's buffer; a double's exponent needs at most three digits.
char* write_exponent(int e, char* p) {
  if (e < 0) {
    *p++ = '-';
    e = -e;
  }
  return std::to_chars(p, p + 8, e).ptr;
}

}  // namespace

// Writes v to buf and returns the length, with no terminating zero. The longest results take 24
// characters, such as a sign, 17 digits, a point and e-308, so buf must have room for that.
std::size_t format_f64(double v, char* buf) {
  char* p = buf;
  if (std::isnan(v)) {
    std::memcpy(p, "NaN", 3);
    return 3;
  }
  // signbit also catches negative zero, which gives -0.0; a test for v < 0 would miss it.
  if (std::signbit(v)) *p++ = '-';
  if (std::isinf(v)) {
    std::memcpy(p, "inf", 3);
    return static_cast<std::size_t>(p - buf) + 3;
  }
  if (v == 0) {
    std::memcpy(p, "0.0", 3);
    return static_cast<std::size_t>(p - buf) + 3;
  }
  // The shortest round-trip digits come from to_chars in scientific form
  // ("d.ddde+XX"); they are then laid out the way ryu's pretty printer does.
  char sci[40];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
  char digits[24];
  int n = 0;
  const char* s = sci;
  for (; s < res.ptr && *s != 'e'; ++s) {
    if (*s != '.') digits[n++] = *s;
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over along with the e.
  std::from_chars(s + (s[1] == '+' ? 2 : 1), res.ptr, exp10);
  // Value is 0.d1d2...dn * 10^kk.
  const int kk = exp10 + 1;
  const int k = kk - n;
  // Whole numbers below 10^16: 1500 has digits 15 and kk 4, so two zeros are added and it reads
  // 1500.0.
  if (0 <= k && kk <= 16) {
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    p += n;
    for (int i = n; i < kk; ++i) *p++ = '0';
    *p++ = '.';
    *p++ = '0';
  } else if (0 < kk && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits 125 and kk 2.
    std::memcpy(p, digits, static_cast<std::size_t>(kk));
    p += kk;
    *p++ = '.';
    std::memcpy(p, digits + kk, static_cast<std::size_t>(n - kk));
    p += n - kk;
  } else if (-5 < kk && kk <= 0) {
    *p++ = '0';
    *p++ = '.';
    // Small fractions: 0.00012 has digits 12 and kk -3, so three zeros follow the point. The
    // smallest power of ten laid out this way is 0.00001; 1e-6 takes the exponent form.
    for (int i = kk; i < 0; ++i) *p++ = '0';
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    p += n;
  } else if (n == 1) {
    *p++ = digits[0];
    *p++ = 'e';
    p = write_exponent(kk - 1, p);
  } else {
    *p++ = digits[0];
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(n - 1));
    p += n - 1;
    *p++ = 'e';
    p = write_exponent(kk - 1, p);
  }
  return static_cast<std::size_t>(p - buf);
}

std::string format_f64(double v) {
  char buf[40];
  return std::string(buf, format_f64(v, buf));
}

std::string describe_number(const Number& n) {
  char buf[48];
  std::size_t len = 0;
  switch (n.kind) {
    case Number::Kind::PosInt: len = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n.u).ptr - buf); break;
    case Number::Kind::NegInt: len = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n.i).ptr - buf); break;
    case Number::Kind::Float:
      // Returns at once because this text is not in buf, which the line after the switch reads.
      return "floating point `" + format_f64(n.f) + "`";
  }
  return "integer `" + std::string(buf, len) + "`";
}

std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

namespace {

void append_hex_escape(std::string& out, std::uint32_t cp) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
  out += "\\u{";
  out.append(buf, r.ptr);
  out += '}';
}

}  // namespace

// Quoted the way a debug print quotes text: quotes, backslashes and control
// characters (C0, DEL and C1) escaped, everything else as it stands.
std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  out.reserve(s.size() + 10);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      append_hex_escape(out, c);
    } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      append_hex_escape(out, static_cast<unsigned char>(s[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

JsonError invalid_type(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m.append(found).append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError invalid_value(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m.append(found).append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError invalid_length(std::size_t n, std::string_view expected) {
  std::string m = "invalid length ";
  m.append(std::to_string(n)).append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError missing_field(std::string_view key) {
  std::string m = "missing field `";
  m.append(key).append("`");
  return {std::move(m)};
}

JsonError duplicate_field(std::string_view key) {
  std::string m = "duplicate field `";
  m.append(key).append("`");
  return {std::move(m)};
}

// Two names read `a` or `b`, three read one of `a`, `b`, `c`; names keep the order given.
std::string expected_names(std::span<const std::string_view> names) {
  std::string out;
  switch (names.size()) {
    case 0: return "there are no variants";
    case 1: return out.append("`").append(names[0]).append("`");
    case 2: return out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
    default: break;
  }
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

JsonError unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string m = "unknown variant `";
  m.append(name).append("`, expected ").append(expected_names(names));
  return {std::move(m)};
}

}  // namespace quorvane::json
