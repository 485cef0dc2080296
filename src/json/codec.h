#pragma once
// Declaring a type's JSON form once, and the five operations it gives.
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
//
// All operations are pure and may run on any thread.

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/decoder.h"
#include "json/error.h"
#include "json/value.h"
#include "json/value_sink.h"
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

// ---------------------------------------------------------------- writing

template <class T>
void write(Writer& w, const T& v);

// Writes the members of a record into an object the caller has opened
// (for hand-written codecs of tagged records).
template <DeclaredRecord T>
void write_members(Writer& w, const T& v);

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

template <class T, class F>
void write_field(Writer& w, const T& obj, const F& f) {
  const auto& m = obj.*(f.member);
  if constexpr (F::has_write_if) {
    if (!f.pred(m)) return;
  }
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
  std::apply([&](const auto&... f) { (detail::write_field(w, v, f), ...); }, Record<T>::fields);
}

template <class T>
void write(Writer& w, const T& v) {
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
    static_assert(detail::always_false<T>, "no JSON form declared for this type");
  }
}

// ---------------------------------------------------------------- records (shared)

namespace detail {

template <class T>
using FieldsOf = std::decay_t<decltype(Record<T>::fields)>;

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<FieldsOf<T>>;

template <class T, std::size_t I>
using FieldAt = std::tuple_element_t<I, FieldsOf<T>>;

template <class T>
inline constexpr std::array<std::string_view, field_count<T>> kFieldKeys = std::apply(
    [](const auto&... f) { return std::array<std::string_view, field_count<T>>{f.key...}; }, Record<T>::fields);

template <class T>
constexpr const std::array<std::string_view, field_count<T>>& field_keys() {
  return kFieldKeys<T>;
}

template <class T>
const std::string& record_expecting() {
  static const std::string s = "struct " + std::string(Record<T>::name);
  return s;
}

template <class T>
const std::string& record_length_expecting() {
  static const std::string s = "struct " + std::string(Record<T>::name) + " with " +
                               std::to_string(field_count<T>) + " elements";
  return s;
}

// The index of the field named `key`, trying `hint` first (members mostly
// come in declaration order); field_count<T> when none.
inline bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// The first (up to) eight bytes of a key as one word, in the order a load
// from memory gives them.
constexpr std::uint64_t key_prefix(std::string_view k) {
  std::uint64_t w = 0;
  const std::size_t n = k.size() < 8 ? k.size() : 8;
  for (std::size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(k[i]));
    w |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (8 * (7 - i));
  }
  return w;
}

template <class T>
inline constexpr auto kFieldPrefixes = [] {
  std::array<std::uint64_t, field_count<T>> out{};
  for (std::size_t i = 0; i < field_count<T>; ++i) out[i] = key_prefix(kFieldKeys<T>[i]);
  return out;
}();

// key_prefix of a key whose buffer holds at least eight readable bytes. The
// parser has just written a NUL right after a short key; on little-endian
// machines two loads that stay inside the key build the word, since one
// wide load over that fresh byte would wait for the store to retire.
inline std::uint64_t padded_key_prefix(std::string_view key) {
  const char* p = key.data();
  const std::size_t len = key.size();
  if constexpr (std::endian::native == std::endian::little) {
    if (len >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    }
    if (len >= 4) {
      std::uint32_t lo;
      std::uint32_t hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + len - 4, 4);
      return std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (len - 4)));
    }
    if (len >= 2) {
      std::uint16_t lo;
      std::uint16_t hi;
      std::memcpy(&lo, p, 2);
      std::memcpy(&hi, p + len - 2, 2);
      return std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (len - 2)));
    }
    return len == 1 ? std::uint64_t{static_cast<unsigned char>(p[0])} : 0;
  } else {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (len < 8) w &= ~(~std::uint64_t{0} >> (8 * len));
    return w;
  }
}

// The key_prefix of each declared key's bytes after its first eight.
template <class T>
inline constexpr auto kFieldTailPrefixes = [] {
  std::array<std::uint64_t, field_count<T>> out{};
  for (std::size_t i = 0; i < field_count<T>; ++i) {
    if (kFieldKeys<T>[i].size() > 8) out[i] = key_prefix(kFieldKeys<T>[i].substr(8));
  }
  return out;
}();

// Whether a key of the same length above eight bytes as declared key i
// agrees with it after the first eight; a tail of up to eight bytes is
// compared as one word, built as padded_key_prefix builds it (the text's
// buffer is padded past its end).
template <class T>
bool same_key_tail(std::size_t i, std::string_view key) {
  const std::string_view b = key.substr(8);
  if (b.size() > 8) return std::memcmp(kFieldKeys<T>[i].data() + 8, b.data(), b.size()) == 0;
  return kFieldTailPrefixes<T>[i] == padded_key_prefix(b);
}

// find_field for a key read by the text readers, whose buffer holds at
// least eight readable bytes from the key's start (see Sink::key).
template <class T>
[[gnu::always_inline]] inline std::size_t find_field_padded(std::string_view key, std::size_t hint) {
  constexpr std::size_t n = field_count<T>;
  const std::uint64_t w = padded_key_prefix(key);
  const auto& keys = kFieldKeys<T>;
  const auto& prefixes = kFieldPrefixes<T>;
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t i = hint + j;
    if (i >= n) i -= n;
    if (prefixes[i] == w && keys[i].size() == key.size() &&
        (key.size() <= 8 || same_key_tail<T>(i, key))) {
      return i;
    }
  }
  return n;
}

template <class T>
std::size_t find_field(std::string_view key, std::size_t hint) {
  const auto& keys = field_keys<T>();
  constexpr std::size_t n = field_count<T>;
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t i = hint + j;
    if (i >= n) i -= n;
    if (same_key(keys[i], key)) return i;
  }
  return n;
}

// Gives the fields without a member or element their defaults. Returns the
// index of the first required field among them, or field_count<T>.
template <class T>
std::size_t settle_fields(T& obj, const std::bitset<field_count<T>>& seen) {
  std::size_t missing = field_count<T>;
  [&]<std::size_t... Is>(std::index_sequence<Is...>) {
    (
        [&] {
          if (missing != field_count<T> || seen[Is]) return;
          const auto& f = std::get<Is>(Record<T>::fields);
          using F = FieldAt<T, Is>;
          if constexpr (F::presence == Presence::Required) {
            missing = Is;
          } else if constexpr (F::has_default) {
            obj.*(f.member) = typename F::member_type(f.def);
          }
        }(),
        ...);
  }(std::make_index_sequence<field_count<T>>{});
  return missing;
}

}  // namespace detail

// ---------------------------------------------------------------- value road

// Reads a T from an already parsed value, with the rules of `road`.
template <class T>
JsonResult<T> decode_value(const Value& v, Road road);

namespace detail {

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
    auto e = by_name(m.front().first);
    if (!e) return e;
    if (!m.front().second.is_null()) return unexpected(invalid_type(describe(m.front().second), "unit"));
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
  obj.*(f.member) = std::move(*r);
  return {};
}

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
    if (v.is_null()) return T{};
    auto r = decode_value<typename T::value_type>(v, road);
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

// ---------------------------------------------------------------- text road sinks

namespace detail {

template <class T>
struct SinkSelect;
template <class T>
using SinkFor = typename SinkSelect<T>::type;

template <class T>
class Lazy {
 public:
  T& get() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }

 private:
  std::unique_ptr<T> p_;
};

class BoolSink final : public Sink {
 public:
  void retarget(bool* t) { t_ = t; }
  bool boolean(Decoder&, bool b) override {
    *t_ = b;
    return true;
  }
  std::string expecting() const override { return "a boolean"; }

 private:
  bool* t_ = nullptr;
};

template <class I>
class IntSink final : public Sink {
 public:
  void retarget(I* t) { t_ = t; }
  bool number(Decoder& d, const Number& n) override {
    // The usual case inline; the refusals, with their texts, out of line.
    if (n.kind == Number::Kind::PosInt) {
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        *t_ = static_cast<I>(n.u);
        return true;
      }
    } else if constexpr (std::is_signed_v<I>) {
      if (n.kind == Number::Kind::NegInt && n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        *t_ = static_cast<I>(n.i);
        return true;
      }
    }
    return refuse(d, n);
  }
  std::string expecting() const override { return std::string(int_name<I>()); }

 private:
  [[gnu::noinline, gnu::cold]] static bool refuse(Decoder& d, const Number& n) {
    return d.fail_last(int_from_number<I>(n).error());
  }
  I* t_ = nullptr;
};

template <class F>
class FloatSink final : public Sink {
 public:
  void retarget(F* t) { t_ = t; }
  bool number(Decoder&, const Number& n) override {
    *t_ = static_cast<F>(n.as_double());
    return true;
  }
  std::string expecting() const override { return float_name<F>(); }

 private:
  F* t_ = nullptr;
};

class StringSink final : public Sink {
 public:
  void retarget(std::string* t) { t_ = t; }
  bool string(Decoder&, std::string_view s) override {
    t_->assign(s.data(), s.size());
    return true;
  }
  std::string expecting() const override { return "a string"; }

 private:
  std::string* t_ = nullptr;
};

// An enumeration on the text road: a name, or a one-member object whose
// value is null; anything else is "expected value".
template <class E>
class EnumSink final : public Sink {
 public:
  void retarget(E* t) {
    t_ = t;
    state_ = State::Value;
  }
  bool string(Decoder& d, std::string_view s) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_string(s), "unit"));
    return set(d, s);
  }
  bool null(Decoder& d) override {
    if (state_ == State::Null) {
      state_ = State::Closed;
      return true;
    }
    return d.fail_value_start({"expected value"});
  }
  bool boolean(Decoder& d, bool b) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_bool(b), "unit"));
    return d.fail_value_start({"expected value"});
  }
  bool number(Decoder& d, const Number& n) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_number(n), "unit"));
    return d.fail_value_start({"expected value"});
  }
  Sink* begin_array(Decoder& d) override {
    if (state_ == State::Null) {
      d.fail_before(invalid_type(kDescribeSeq, "unit"));
    } else {
      d.fail_last({"expected value"});
    }
    return nullptr;
  }
  Sink* begin_object(Decoder& d) override {
    if (state_ == State::Null) {
      d.fail_before(invalid_type(kDescribeMap, "unit"));
      return nullptr;
    }
    state_ = State::Key;
    return this;
  }
  Sink* key(Decoder& d, std::string_view k) override {
    if (state_ != State::Key) {
      d.fail_close(Close::EnumObject);
      return nullptr;
    }
    if (!set(d, k)) return nullptr;
    state_ = State::Null;
    return this;
  }
  bool end_object(Decoder& d) override {
    if (state_ == State::Key) return d.fail_last({"expected value"});
    return true;
  }
  Close closed() const override { return state_ == State::Closed ? Close::EnumObject : Close::None; }
  std::string expecting() const override { return "string or map"; }

 private:
  enum class State : std::uint8_t { Value, Key, Null, Closed };
  bool set(Decoder& d, std::string_view name) {
    if (auto e = enum_from_name<E>(name)) {
      *t_ = *e;
      return true;
    }
    return d.fail_last(unknown_variant_of<E>(name));
  }
  E* t_ = nullptr;
  State state_ = State::Value;
};

template <class X>
class OptionalSink final : public Sink {
 public:
  void retarget(std::optional<X>* t) { t_ = t; }
  bool null(Decoder&) override {
    t_->reset();
    return true;
  }
  bool boolean(Decoder& d, bool b) override { return inner().boolean(d, b); }
  bool number(Decoder& d, const Number& n) override { return inner().number(d, n); }
  bool string(Decoder& d, std::string_view s) override { return inner().string(d, s); }
  Sink* begin_object(Decoder& d) override { return inner().begin_object(d); }
  Sink* begin_array(Decoder& d) override { return inner().begin_array(d); }
  std::string expecting() const override { return "option"; }

 private:
  SinkFor<X>& inner() {
    t_->emplace();
    auto& s = inner_.get();
    s.retarget(&**t_);
    return s;
  }
  std::optional<X>* t_ = nullptr;
  Lazy<SinkFor<X>> inner_;
};

// A list of a given type is mostly read again and again at much the same
// length (a document's lines, a report's rows), and growing it by doubling
// moves every element it already holds each time. So a list starts with
// room for as many elements as the previous list of its type read on this
// thread, never more than the rest of the input could hold (each element
// takes at least a character and a separator); a guess far above what was
// then read is given back, so a list never keeps more spare room than
// doubling would have left it.
template <class V>
class ListSink final : public Sink {
  using E = typename V::value_type;

 public:
  void retarget(V* t) { t_ = t; }
  Sink* begin_array(Decoder& d) override {
    t_->clear();
    const std::size_t guess = std::min(last_length(), d.unread() / 2);
    if (guess > t_->capacity()) t_->reserve(guess);
    return this;
  }
  Sink* element(Decoder&) override {
    t_->emplace_back();
    auto& s = inner_.get();
    s.retarget(&t_->back());
    return &s;
  }
  bool end_array(Decoder&) override {
    const std::size_t n = t_->size();
    last_length() = n;
    if (t_->capacity() > 2 * n && (t_->capacity() - n) * sizeof(E) > kSpareBytes) t_->shrink_to_fit();
    return true;
  }
  std::string expecting() const override { return "a sequence"; }

 private:
  static constexpr std::size_t kSpareBytes = 4096;
  static std::size_t& last_length() {
    thread_local std::size_t n = 0;
    return n;
  }
  V* t_ = nullptr;
  Lazy<SinkFor<E>> inner_;
};

template <class M>
class MapSink final : public Sink {
 public:
  void retarget(M* t) { t_ = t; }
  Sink* begin_object(Decoder&) override {
    t_->clear();
    return this;
  }
  Sink* key(Decoder&, std::string_view k) override {
    auto it = t_->insert_or_assign(std::string(k), typename M::mapped_type{}).first;
    auto& s = inner_.get();
    s.retarget(&it->second);
    return &s;
  }
  std::string expecting() const override { return "a map"; }

 private:
  M* t_ = nullptr;
  Lazy<SinkFor<typename M::mapped_type>> inner_;
};

template <class T>
class RecordSink final : public Sink {
  static constexpr std::size_t N = field_count<T>;

 public:
  void retarget(T* t) { t_ = t; }

  Sink* begin_object(Decoder&) override {
    positional_ = false;
    seen_.reset();
    hint_ = 0;
    return this;
  }
  Sink* key(Decoder& d, std::string_view k) override {
    const std::size_t i = find_field_padded<T>(k, hint_);
    if (i == N) return &SkipSink::instance();
    if (seen_[i]) return duplicate(d, k);
    seen_.set(i);
    hint_ = i + 1;
    return child(i);
  }
  bool end_object(Decoder& d) override {
    const std::size_t missing = settle_fields(*t_, seen_);
    if (missing != N) return d.fail_last(missing_field(field_keys<T>()[missing]));
    return true;
  }
  Sink* begin_array(Decoder&) override {
    positional_ = true;
    seen_.reset();
    index_ = 0;
    return this;
  }
  Sink* element(Decoder& d) override {
    if (index_ == N) {
      d.fail_close(Close::List);
      return nullptr;
    }
    seen_.set(index_);
    return child(index_++);
  }
  bool end_array(Decoder& d) override {
    const std::size_t missing = settle_fields(*t_, seen_);
    if (missing != N) return d.fail_last(invalid_length(missing, record_length_expecting<T>()));
    return true;
  }
  Close closed() const override { return positional_ && index_ == N ? Close::List : Close::None; }
  std::string expecting() const override { return record_expecting<T>(); }

 private:
  [[gnu::noinline, gnu::cold]] static Sink* duplicate(Decoder& d, std::string_view k) {
    d.fail_last(duplicate_field(k));
    return nullptr;
  }
  template <std::size_t I>
  static Sink* child_at(RecordSink& self) {
    auto& s = std::get<I>(self.children_).get();
    s.retarget(&(self.t_->*(std::get<I>(Record<T>::fields).member)));
    return &s;
  }
  Sink* child(std::size_t i) {
    using Fn = Sink* (*)(RecordSink&);
    static constexpr auto table = []<std::size_t... Is>(std::index_sequence<Is...>) {
      return std::array<Fn, N>{&child_at<Is>...};
    }(std::make_index_sequence<N>{});
    return table[i](*this);
  }

  template <class Seq>
  struct ChildrenOf;
  template <std::size_t... Is>
  struct ChildrenOf<std::index_sequence<Is...>> {
    using type = std::tuple<Lazy<SinkFor<typename FieldAt<T, Is>::member_type>>...>;
  };

  T* t_ = nullptr;
  std::bitset<N> seen_;
  std::size_t hint_ = 0;
  std::size_t index_ = 0;
  bool positional_ = false;
  typename ChildrenOf<std::make_index_sequence<N>>::type children_;
};

// A hand-written codec on the text road: the subtree is captured as read
// and decoded once complete.
template <class T>
class CaptureSink final : public ValueSink {
 public:
  CaptureSink() : ValueSink(Objects::AsRead) {}
  void retarget(T* t) {
    t_ = t;
    captured_ = Value();
    ValueSink::retarget(&captured_);
  }

 protected:
  bool complete(Decoder& d) override {
    auto r = Codec<T>::from_value(captured_, Road::Text);
    if (!r) return d.fail_last(std::move(r).error());
    *t_ = std::move(*r);
    return true;
  }

 private:
  T* t_ = nullptr;
  Value captured_;
};

// A type carried as a plain scalar: decoded into its carrier, then converted.
template <class T>
class ViaSink final : public Sink {
  using U = typename Codec<T>::via;
  static_assert(std::is_arithmetic_v<U> || std::is_same_v<U, std::string>,
                "a codec's via type is an integer, a double, a bool or a string");

 public:
  void retarget(T* t) {
    t_ = t;
    inner_.retarget(&tmp_);
  }
  bool null(Decoder& d) override { return inner_.null(d) && done(d); }
  bool boolean(Decoder& d, bool b) override { return inner_.boolean(d, b) && done(d); }
  bool number(Decoder& d, const Number& n) override { return inner_.number(d, n) && done(d); }
  bool string(Decoder& d, std::string_view s) override { return inner_.string(d, s) && done(d); }
  Sink* begin_object(Decoder& d) override { return inner_.begin_object(d); }
  Sink* begin_array(Decoder& d) override { return inner_.begin_array(d); }
  std::string expecting() const override { return inner_.expecting(); }

 private:
  bool done(Decoder& d) {
    auto r = Codec<T>::from_via(std::move(tmp_));
    if (!r) return d.fail_last(std::move(r).error());
    *t_ = std::move(*r);
    return true;
  }
  T* t_ = nullptr;
  U tmp_{};
  SinkFor<U> inner_;
};

template <class T>
struct SinkSelect {
  static auto pick() {
    if constexpr (HandCodec<T>) {
      return std::type_identity<CaptureSink<T>>{};
    } else if constexpr (ViaCodec<T>) {
      return std::type_identity<ViaSink<T>>{};
    } else if constexpr (std::is_same_v<T, bool>) {
      return std::type_identity<BoolSink>{};
    } else if constexpr (is_int<T>) {
      return std::type_identity<IntSink<T>>{};
    } else if constexpr (std::is_floating_point_v<T>) {
      return std::type_identity<FloatSink<T>>{};
    } else if constexpr (std::is_same_v<T, std::string>) {
      return std::type_identity<StringSink>{};
    } else if constexpr (is_optional<T>::value) {
      return std::type_identity<OptionalSink<typename T::value_type>>{};
    } else if constexpr (is_vector<T>::value) {
      return std::type_identity<ListSink<T>>{};
    } else if constexpr (is_string_map<T>::value) {
      return std::type_identity<MapSink<T>>{};
    } else if constexpr (std::is_same_v<T, Value>) {
      return std::type_identity<ValueSink>{};
    } else if constexpr (DeclaredRecord<T>) {
      return std::type_identity<RecordSink<T>>{};
    } else if constexpr (NamedEnum<T>) {
      return std::type_identity<EnumSink<T>>{};
    } else {
      static_assert(always_false<T>, "no JSON form declared for this type");
    }
  }
  using type = typename decltype(pick())::type;
};

template <class T>
JsonResult<T> decode_text(const char* data, std::size_t size) {
  T out{};
  SinkFor<T> sink;
  sink.retarget(&out);
  QV_TRY(decode(data, size, sink));
  return out;
}

}  // namespace detail

// ---------------------------------------------------------------- the five operations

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

// Reads one T from JSON text in one pass. On error nothing is returned but
// the error, whose text ends with " at line L column C".
template <class T>
JsonResult<T> from_json_text(std::string_view text) {
  return detail::decode_text<T>(text.data(), text.size());
}

// The same over bytes; strings must be valid UTF-8.
template <class T>
JsonResult<T> from_json_bytes(std::span<const std::uint8_t> bytes) {
  return detail::decode_text<T>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads one T from a parsed value (command arguments); errors carry no
// position.
template <class T>
JsonResult<T> from_value(const Value& v) {
  return decode_value<T>(v, Road::Value);
}

}  // namespace quorvane::json
