#pragma once
// Declaring a type's JSON form once: records, enumerations and
// hand-written codecs. The operations that use the declarations are in
// to_json.h, from_value.h and from_text.h (codec.h gathers them).
//
// A record: specialise Record<T> with its name and its fields in
// declaration order (the order of the written members and of the
// positional form):
//
//   template <> struct json::Record<TaxBreakdownRow> {
//     static constexpr std::string_view name = "TaxBreakdownRow";
//     static constexpr auto fields = std::make_tuple(
//         json::field("rate", &TaxBreakdownRow::rate),
//         json::field("net", &TaxBreakdownRow::net),
//         json::field("tax", &TaxBreakdownRow::tax));
//   };
//
// `fields` must be a constant expression (static constexpr), so that the
// keys are compared without any start-up work.
//
// Field kinds:
//   field(key, &T::m)               required; always written.
//   optional(key, &T::m)            std::optional<X>: absent is left out on
//                                   writing; missing or null reads as absent.
//   optional_null(key, &T::m)       the same, but absent is written as null.
//   defaulted(key, &T::m)           missing on input: the member keeps what
//                                   T's default constructor gives it; null
//                                   refused (unless X is optional); written.
//   defaulted(key, &T::m, d)        missing on input: the member is set to d.
//   <any>.write_if(pred)            written only when pred(member) holds
//                                   (neutral values left out).
// T must be default-constructible; readers fill a fresh T.
//
// An enumeration without data: its names, declared once beside it as
// EnumTraits<E> (util/enum_names.h), are its JSON strings.
//
// Anything else: specialise Codec<T>, either with
//   static void write(Writer&, const T&);
//   static JsonResult<T> from_value(const Value&, Road);
// (the text and bytes readers capture the value's subtree, its objects'
// members in input order with repeated keys kept, and decode it with
// from_value(v, Road::Text); an error then stands at the subtree's last
// character), or, for a type carried as a plain JSON scalar,
//   using via = U;   // an integer, double, bool or std::string
//   static U to_via(const T&);
//   static JsonResult<T> from_via(U);
//
// Built in: bool, all integer widths, double, float, std::string,
// std::optional<X>, std::vector<X>, std::map<std::string, X>, Value, every
// Record<T>, EnumTraits<E> and Codec<T>.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/error.h"
#include "json/value.h"
#include "json/writer.h"
#include "util/enum_names.h"

namespace quorvane::json {

template <class T>
struct Record;
template <class T>
struct Codec;

// Which reader's rules a hand-written codec applies to the value it is
// given: Value for command arguments, Text for a subtree captured by the
// text and bytes readers (an enumeration object with more than one member
// is "expected value", a positional form that is too long "trailing
// characters").
enum class Road : std::uint8_t { Value, Text };

// ---------------------------------------------------------------- fields

enum class Presence : std::uint8_t { Required, Optional, OptionalNull, Defaulted };

struct NoDefault {};
struct AlwaysWrite {};

template <class T, class M, Presence P, class D = NoDefault, class W = AlwaysWrite>
struct FieldSpec {
  using record_type = T;
  using member_type = M;
  static constexpr Presence presence = P;
  static constexpr bool has_default = !std::is_same_v<D, NoDefault>;
  static constexpr bool has_write_if = !std::is_same_v<W, AlwaysWrite>;

  std::string_view key;
  M T::*member;
  D def{};
  W pred{};

  // The member is written only when pred(value) holds.
  template <class Pred>
  constexpr FieldSpec<T, M, P, D, Pred> write_if(Pred p) const {
    return {key, member, def, p};
  }
};

namespace detail {
template <class X>
struct is_optional : std::false_type {};
template <class X>
struct is_optional<std::optional<X>> : std::true_type {};
template <class X>
struct is_vector : std::false_type {};
template <class X, class A>
struct is_vector<std::vector<X, A>> : std::true_type {};
template <class X>
struct is_string_map : std::false_type {};
template <class X, class C, class A>
struct is_string_map<std::map<std::string, X, C, A>> : std::true_type {};
template <class>
inline constexpr bool always_false = false;
}  // namespace detail

template <class T, class M>
constexpr FieldSpec<T, M, Presence::Required> field(std::string_view key, M T::*member) {
  static_assert(!detail::is_optional<M>::value, "an optional member is declared with optional() or optional_null()");
  return {key, member};
}

template <class T, class X>
constexpr FieldSpec<T, std::optional<X>, Presence::Optional> optional(std::string_view key,
                                                                      std::optional<X> T::*member) {
  return {key, member};
}

template <class T, class X>
constexpr FieldSpec<T, std::optional<X>, Presence::OptionalNull> optional_null(std::string_view key,
                                                                               std::optional<X> T::*member) {
  return {key, member};
}

template <class T, class M>
constexpr FieldSpec<T, M, Presence::Defaulted> defaulted(std::string_view key, M T::*member) {
  return {key, member};
}

template <class T, class M, class D>
constexpr FieldSpec<T, M, Presence::Defaulted, D> defaulted(std::string_view key, M T::*member, D def) {
  return {key, member, def};
}

// The fields of a record's form as fields of `Derived`, a record that
// extends it (derives from it) with members of its own, to be followed by
// those:
//   std::tuple_cat(json::fields_of<Derived>(Record<Base>::fields),
//                  std::make_tuple(json::optional("extra", &Derived::extra)))
template <class Derived, class T, class M, Presence P, class D, class W>
constexpr FieldSpec<Derived, M, P, D, W> field_of(const FieldSpec<T, M, P, D, W>& f) {
  static_assert(std::is_base_of_v<T, Derived>, "a record extends its base's form");
  return {f.key, static_cast<M Derived::*>(f.member), f.def, f.pred};
}

template <class Derived, class... F>
constexpr auto fields_of(const std::tuple<F...>& fields) {
  return std::apply([](const F&... f) { return std::make_tuple(field_of<Derived>(f)...); }, fields);
}

// ---------------------------------------------------------------- concepts

template <class T>
concept DeclaredRecord = requires {
  { Record<T>::name } -> std::convertible_to<std::string_view>;
  Record<T>::fields;
};

template <class T>
concept ViaCodec = requires(const T& t) {
  typename Codec<T>::via;
  Codec<T>::to_via(t);
};

template <class T>
concept HandCodec = requires(Writer& w, const T& t, const Value& v) {
  Codec<T>::write(w, t);
  Codec<T>::from_value(v, Road::Value);
};

// ---------------------------------------------------------------- enums

// "unknown variant `x`, expected ..." for E.
template <NamedEnum E>
JsonError unknown_variant_of(std::string_view name) {
  return unknown_variant(name, enum_names<E>());
}

// ---------------------------------------------------------------- scalars

namespace detail {

template <class I>
std::string_view int_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class T>
constexpr bool is_int = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                        !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                        !std::is_same_v<T, wchar_t>;

}  // namespace detail

}  // namespace quorvane::json
