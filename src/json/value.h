#pragma once
// A parsed JSON value: what the desktop framework hands a command as its
// arguments. Objects parsed by parse_value hold each key once (the last of
// repeated keys) in ascending byte order of keys. Values captured by the
// text and bytes readers for hand-written codecs keep their members in
// input order, repeated keys included, so that those codecs can refuse a
// duplicate as the text readers do.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/error.h"

namespace quorvane::json {

class Writer;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  explicit Value(bool b) : v_(b) {}
  explicit Value(Number n) : v_(n) {}
  explicit Value(std::string s) : v_(std::move(s)) {}
  explicit Value(Array a) : v_(std::move(a)) {}
  explicit Value(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Each accessor requires the matching kind.
  bool as_bool() const { return std::get<bool>(v_); }
  const Number& as_number() const { return std::get<Number>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& items() const { return std::get<Array>(v_); }
  Array& items() { return std::get<Array>(v_); }
  const Object& members() const { return std::get<Object>(v_); }
  Object& members() { return std::get<Object>(v_); }

  // The member under `key` (the last one if repeated), or nullptr; nullptr
  // too when this is no object.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

// The member `key` of an object read as it stands (a captured subtree may
// repeat keys): nullptr when missing, "duplicate field `key`" when given
// more than once, "invalid type: ..., expected `expected`" when `object` is
// no object.
JsonResult<const Value*> find_unique(const Value& object, std::string_view key, std::string_view expected);

// "null", "boolean `true`", "integer `5`", "floating point `2.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const Value& v);

// Parses one JSON text (blank space around it allowed, nesting up to 127
// levels) into a value whose objects keep the last of repeated keys, sorted
// by key. Syntax errors carry " at line L column C".
JsonResult<Value> parse_value(std::string_view text);

// Writes `v` with the writer (members in their stored order).
void write_value(Writer& w, const Value& v);

// Sorts an object's members by key bytes and keeps the last of repeated keys.
void normalise_members(Value::Object& members);

}  // namespace quorvane::json
