#pragma once
// Errors of the JSON readers and the texts that describe what a reader
// found. Every text is final: callers show it or wrap it, never parse it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvane::json {

// The full error text. The text and bytes readers end it with
// " at line L column C"; the value reader adds no position.
struct JsonError {
  std::string message;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = Result<T, JsonError>;

// A JSON number as the readers see it: a whole number that fits 64 bits
// keeps its integer value; anything with a fraction or exponent, and a
// whole number beyond the 64-bit range, is a float.
struct Number {
  enum class Kind : std::uint8_t { PosInt, NegInt, Float };
  Kind kind = Kind::PosInt;
  std::uint64_t u = 0;  // PosInt
  std::int64_t i = 0;   // NegInt, always < 0
  double f = 0;         // Float

  static Number pos(std::uint64_t v) { return {Kind::PosInt, v, 0, 0}; }
  static Number neg(std::int64_t v) { return {Kind::NegInt, 0, v, 0}; }
  static Number flt(double v) { return {Kind::Float, 0, 0, v}; }
  bool is_integer() const { return kind != Kind::Float; }
  double as_double() const;
  friend bool operator==(const Number& a, const Number& b);
};

// Shortest text that reads back as the same double, laid out as
// 36.0, 0.001234, 1000000000000000.0, 1e20, 1.234e33, 1e-7: decimal while
// the decimal exponent allows, else scientific without "+" or leading
// zeros. A whole number keeps ".0". Not finite: "NaN", "inf", "-inf" (the
// writer puts null instead). Never depends on the process locale.
std::string format_f64(double v);
// The same into a buffer of at least 32 bytes; returns the length.
std::size_t format_f64(double v, char* buf);

// Descriptions of a value found, for "invalid type" and "invalid value".
std::string describe_number(const Number& n);  // "integer `5`", "floating point `2.5`"
std::string describe_string(std::string_view s);  // "string \"a\\\"b\""
std::string describe_bool(bool b);                // "boolean `true`"
inline constexpr std::string_view kDescribeNull = "null";
inline constexpr std::string_view kDescribeSeq = "sequence";
inline constexpr std::string_view kDescribeMap = "map";

// Error builders with the readers' texts.
JsonError invalid_type(std::string_view found, std::string_view expected);
JsonError invalid_value(std::string_view found, std::string_view expected);
JsonError invalid_length(std::size_t n, std::string_view expected);
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"; "there are no variants" when empty.
std::string expected_names(std::span<const std::string_view> names);

}  // namespace quorvane::json
