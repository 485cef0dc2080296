/*
 * Turns a C++ value into JSON text by picking, at compile time, one branch of write for its type
 * and calling write again for whatever the value contains. A record goes through write_members,
 * which hands its declared fields to write_field, and that may drop a field before its key is
 * written. All text passes through one Writer, and begin and end calls are paired within a single
 * branch, which keeps the output balanced.
 */
#pragma once
// Writing a value of a declared type (record.h) as JSON text.
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/record.h"
#include "json/value.h"
#include "json/writer.h"
#include "util/enum_names.h"

namespace quorvane::json {

template <class T>
void write(Writer& w, const T& v);

// Writes the members of a record into an object the caller has opened
// (for hand-written codecs of tagged records).
template <DeclaredRecord T>
void write_members(Writer& w, const T& v);

namespace detail {

template <class T, class F>
void write_field(Writer& w, const T& obj, const F& f) {
  const auto& m = obj.*(f.member);
  // The predicate gets the member itself, before an optional is unwrapped. A refusal leaves out
  // the key too, so no key is left without its value.
  if constexpr (F::has_write_if) {
    if (!f.pred(m)) return;
  }
  // An empty Optional vanishes while an empty OptionalNull keeps its key: for a key a, {} against
  // {"a":null}.
  if constexpr (F::presence == Presence::Optional) {
    if (!m) return;
    w.key(f.key);
    write(w, *m);
  } else if constexpr (F::presence == Presence::OptionalNull) {
    w.key(f.key);
    if (m) {
      write(w, *m);
    } else {
      w.null();
    }
  } else {
    w.key(f.key);
    write(w, m);
  }
}

}  // namespace detail

template <DeclaredRecord T>
void write_members(Writer& w, const T& v) {
  // The fold over the comma operator runs left to right, so members come out in declaration order.
  std::apply([&](const auto&... f) { (detail::write_field(w, v, f), ...); }, Record<T>::fields);
}

template <class T>
void write(Writer& w, const T& v) {
  // The first test that holds decides the form, so a type with its own codec never reaches the
  // built-in forms below.
  if constexpr (HandCodec<T>) {
    Codec<T>::write(w, v);
  } else if constexpr (ViaCodec<T>) {
    write(w, Codec<T>::to_via(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (detail::is_int<T> && std::is_signed_v<T>) {
    w.int64(static_cast<std::int64_t>(v));
  } else if constexpr (detail::is_int<T>) {
    w.uint64(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    w.float64(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(std::string_view(v));
  } else if constexpr (detail::is_optional<T>::value) {
    if (v) {
      write(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (detail::is_vector<T>::value) {
    w.begin_array();
    for (const auto& e : v) write(w, e);
    w.end_array();
  } else if constexpr (detail::is_string_map<T>::value) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      write(w, e);
    }
    w.end_object();
  } else if constexpr (std::is_same_v<T, Value>) {
    write_value(w, v);
  } else if constexpr (DeclaredRecord<T>) {
    w.begin_object();
    write_members(w, v);
    w.end_object();
  } else if constexpr (NamedEnum<T>) {
    w.string(enum_name(v));
  } else {
    // The condition depends on T, so it fails just when this branch is instantiated, not whenever
    // the header is included.
    static_assert(detail::always_false<T>, "no JSON form declared for this type");
  }
}

// Compact text: no blank anywhere.
template <class T>
std::string to_json(const T& v) {
  std::string out;
  Writer w(out);
  write(w, v);
  return out;
}

// Pretty text, the value standing at `level` (its members at level + 1).
template <class T>
std::string to_pretty_json(const T& v, int level = 0) {
  std::string out;
  Writer w(out, Writer::Style::Pretty, level);
  write(w, v);
  return out;
}

}  // namespace quorvane::json
