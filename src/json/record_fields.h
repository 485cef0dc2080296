#pragma once
// What both readers know of a declared record: its keys in declaration
// order, the texts of its type errors, the lookup of a member's key, and
// the defaults given to the fields the input left out.
//
// Pure; any thread.

#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/record.h"

namespace quorvane::json {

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
}  // namespace quorvane::json
