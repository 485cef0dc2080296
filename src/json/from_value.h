/*
 * Converts a Value into a C++ type, with the branch for each type chosen at compile time.
 * decode_value calls itself for the contents of optionals, lists and maps; records go through
 * decode_record_value, whose fields come back to decode_value by way of decode_field_at and
 * decode_field_value. The road given at the top travels down unchanged and decides how
 * enumerations and over-long positional records are refused. The first error ends the reading and
 * is passed up without the partial value. int_from_number and float_name also serve the text
 * sinks.
 */
#pragma once
// Reading a value of a declared type (record.h) from an already parsed
// Value: command arguments, and the subtrees the text readers capture for
// hand-written codecs.
//
// Pure; any thread.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/error.h"
#include "json/record.h"
#include "json/record_fields.h"
#include "json/value.h"
#include "util/enum_names.h"

namespace quorvane::json {

// Reads a T from an already parsed value, with the rules of `road`.
template <class T>
JsonResult<T> decode_value(const Value& v, Road road);

namespace detail {

// A whole value written with a fraction, such as 5.0, is a Float and so a type error, not a range
// error. For a std::uint8_t, 300 and -1 both reach the last line and are refused as values: 300 is
// over 255, and the branch for negatives is not compiled for unsigned types.
template <class I>
JsonResult<I> int_from_number(const Number& n) {
  if (n.kind == Number::Kind::Float) return unexpected(invalid_type(describe_number(n), int_name<I>()));
  if (n.kind == Number::Kind::PosInt) {
    if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(n.u);
  } else if constexpr (std::is_signed_v<I>) {
    if (n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(n.i);
  }
  return unexpected(invalid_value(describe_number(n), int_name<I>()));
}

template <class T>
const char* float_name() {
  return sizeof(T) == 4 ? "f32" : "f64";
}

template <NamedEnum E>
JsonResult<E> decode_enum_value(const Value& v, Road road) {
  auto by_name = [](std::string_view name) -> JsonResult<E> {
    if (auto e = enum_from_name<E>(name)) return *e;
    return unexpected(unknown_variant_of<E>(name));
  };
  if (v.is_string()) return by_name(v.as_string());
  if (v.is_object()) {
    const auto& m = v.members();
    if (road == Road::Value) {
      if (m.size() != 1) return unexpected(invalid_value(kDescribeMap, "map with a single key"));
    } else if (m.empty()) {
      return unexpected(JsonError{"expected value"});
    }
    // Both roads have refused an empty object by now, so front() is valid.
    auto e = by_name(m.front().first);
    if (!e) return e;
    if (!m.front().second.is_null()) return unexpected(invalid_type(describe(m.front().second), "unit"));
    // Tested last on the text road so that errors come in the order EnumSink meets them: a bad
    // name, then a value that is not null, then a second member. {"a":1,"b":null} with a known "a"
    // complains of the 1. On the value road the size was settled above.
    if (m.size() > 1) return unexpected(JsonError{"expected value"});
    return e;
  }
  if (road == Road::Value) return unexpected(invalid_type(describe(v), "string or map"));
  return unexpected(JsonError{"expected value"});
}

template <class T, std::size_t I>
JsonResult<void> decode_field_value(T& obj, const Value& v, Road road) {
  const auto& f = std::get<I>(Record<T>::fields);
  using M = typename FieldAt<T, I>::member_type;
  auto r = decode_value<M>(v, road);
  if (!r) return unexpected(std::move(r).error());
  // Assigned only after a good decode, so a failed field keeps what T's constructor gave it.
  obj.*(f.member) = std::move(*r);
  return {};
}

// Maps a run-time index to the decoder of that field. There is no bounds check:
// decode_record_value passes only indexes below field_count, having skipped the n that find_field
// gives for an unknown key.
template <class T>
JsonResult<void> decode_field_at(T& obj, std::size_t i, const Value& v, Road road) {
  using Fn = JsonResult<void> (*)(T&, const Value&, Road);
  static constexpr auto table = []<std::size_t... Is>(std::index_sequence<Is...>) {
    return std::array<Fn, sizeof...(Is)>{&decode_field_value<T, Is>...};
  }(std::make_index_sequence<field_count<T>>{});
  return table[i](obj, v, road);
}

template <DeclaredRecord T>
JsonResult<T> decode_record_value(const Value& v, Road road) {
  constexpr std::size_t n = field_count<T>;
  T out{};
  std::bitset<n> seen;
  if (v.is_object()) {
    std::size_t hint = 0;
    for (const auto& [k, mv] : v.members()) {
      const std::size_t i = find_field<T>(k, hint);
      if (i == n) continue;
      if (seen[i]) return unexpected(duplicate_field(k));
      seen.set(i);
      hint = i + 1;
      QV_TRY(decode_field_at(out, i, mv, road));
    }
    const std::size_t missing = settle_fields(out, seen);
    if (missing != n) return unexpected(missing_field(field_keys<T>()[missing]));
    return out;
  }
  if (v.is_array()) {
    const auto& items = v.items();
    // Items past the last field are counted but not decoded. A record of 3 fields given 5 items
    // reads 3; once no field is missing, the value road's length error names 5, while the text
    // road says "trailing characters".
    const std::size_t given = items.size() < n ? items.size() : n;
    for (std::size_t i = 0; i < given; ++i) {
      seen.set(i);
      QV_TRY(decode_field_at(out, i, items[i], road));
    }
    const std::size_t missing = settle_fields(out, seen);
    if (missing != n) return unexpected(invalid_length(missing, record_length_expecting<T>()));
    if (items.size() > n) {
      if (road == Road::Text) return unexpected(JsonError{"trailing characters"});
      return unexpected(invalid_length(items.size(), "fewer elements in array"));
    }
    return out;
  }
  return unexpected(invalid_type(describe(v), record_expecting<T>()));
}

}  // namespace detail

template <class T>
JsonResult<T> decode_value(const Value& v, Road road) {
  if constexpr (HandCodec<T>) {
    return Codec<T>::from_value(v, road);
  } else if constexpr (ViaCodec<T>) {
    auto r = decode_value<typename Codec<T>::via>(v, road);
    if (!r) return unexpected(std::move(r).error());
    return Codec<T>::from_via(std::move(*r));
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is_bool()) return v.as_bool();
    return unexpected(invalid_type(describe(v), "a boolean"));
  } else if constexpr (detail::is_int<T>) {
    if (v.is_number()) return detail::int_from_number<T>(v.as_number());
    return unexpected(invalid_type(describe(v), detail::int_name<T>()));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (v.is_number()) return static_cast<T>(v.as_number().as_double());
    return unexpected(invalid_type(describe(v), detail::float_name<T>()));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) return v.as_string();
    return unexpected(invalid_type(describe(v), "a string"));
  } else if constexpr (detail::is_optional<T>::value) {
    // Null is settled here and the inner type is not asked about it, so an optional inside an
    // optional comes out empty at the outer level.
    if (v.is_null()) return T{};
    auto r = decode_value<typename T::value_type>(v, road);
    // The error is wrapped anew because r is a result of the inner type, not of T.
    if (!r) return unexpected(std::move(r).error());
    return T(std::move(*r));
  } else if constexpr (detail::is_vector<T>::value) {
    if (!v.is_array()) return unexpected(invalid_type(describe(v), "a sequence"));
    T out;
    out.reserve(v.items().size());
    for (const Value& e : v.items()) {
      auto r = decode_value<typename T::value_type>(e, road);
      if (!r) return unexpected(std::move(r).error());
      out.push_back(std::move(*r));
    }
    return out;
  } else if constexpr (detail::is_string_map<T>::value) {
    if (!v.is_object()) return unexpected(invalid_type(describe(v), "a map"));
    T out;
    for (const auto& [k, e] : v.members()) {
      auto r = decode_value<typename T::mapped_type>(e, road);
      if (!r) return unexpected(std::move(r).error());
      // A later member with the same key replaces the earlier one, as MapSink does for text.
      out.insert_or_assign(k, std::move(*r));
    }
    return out;
  } else if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (DeclaredRecord<T>) {
    return detail::decode_record_value<T>(v, road);
  } else if constexpr (NamedEnum<T>) {
    return detail::decode_enum_value<T>(v, road);
  } else {
    static_assert(detail::always_false<T>, "no JSON form declared for this type");
  }
}

// Reads one T from a parsed value (command arguments); errors carry no
// position.
template <class T>
JsonResult<T> from_value(const Value& v) {
  return decode_value<T>(v, Road::Value);
}
}  // namespace quorvane::json
