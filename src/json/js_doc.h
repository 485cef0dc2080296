#pragma once
// A type's JSON form as the page's scripts read it: a JSDoc type expression
// made from the same declarations the writer uses (record.h), so a member
// added to a record shows in the page's type descriptions with no copy to
// keep. Each record met on the way is described once, as a typedef in a
// JsDocBook, under its declared name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/record.h"

namespace quorvane::json {

// The typedefs of the records described so far, by name.
struct JsDocBook {
  std::map<std::string, std::string, std::less<>> typedefs;
};

template <class T>
std::string js_doc_type(JsDocBook& book);

namespace detail {

// A name the writer may give one record that another record also declares
// (a frozen copy and its record both called "Party") stays one typedef: the
// first description is kept.
template <class T>
std::string js_doc_record(JsDocBook& book) {
  const std::string name(Record<T>::name);
  if (book.typedefs.contains(name)) return name;
  // Taken before the members are described, so a record that holds itself
  // ends.
  book.typedefs.emplace(name, std::string());
  std::string text = "/**\n * @typedef {object} ";
  text.append(name).append("\n");
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using F = std::remove_cvref_t<decltype(f)>;
              using M = typename F::member_type;
              std::string type;
              bool may_be_left_out = F::has_write_if;
              if constexpr (F::presence == Presence::Optional) {
                type = js_doc_type<typename M::value_type>(book);
                may_be_left_out = true;
              } else {
                type = js_doc_type<M>(book);
              }
              text.append(" * @property {").append(type).append("} ");
              text.append(may_be_left_out ? "[" : "").append(f.key).append(may_be_left_out ? "]\n" : "\n");
            }(),
            ...);
      },
      Record<T>::fields);
  book.typedefs[name] = text.append(" */\n");
  return name;
}

// `before`, `inner` and `after` in one text (appended, which keeps GCC's
// overlap warning about `"(" + std::string&&` away).
inline std::string js_doc_wrap(std::string_view before, const std::string& inner, std::string_view after) {
  std::string out(before);
  out.append(inner).append(after);
  return out;
}

template <class E>
std::string js_doc_enum() {
  std::string out;
  for (std::string_view n : enum_names<E>()) {
    if (!out.empty()) out += "|";
    out.append("\"").append(n).append("\"");
  }
  return out.empty() ? "string" : out;
}

}  // namespace detail

// `void` is the null a body without a value answers; a form written by hand
// (Codec<T>::write) is "*", any JSON value.
template <class T>
std::string js_doc_type(JsDocBook& book) {
  if constexpr (std::is_void_v<T>) {
    return "null";
  } else if constexpr (HandCodec<T>) {
    return "*";
  } else if constexpr (ViaCodec<T>) {
    return js_doc_type<typename Codec<T>::via>(book);
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (detail::is_int<T> || std::is_floating_point_v<T>) {
    return "number";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return "string";
  } else if constexpr (detail::is_optional<T>::value) {
    return detail::js_doc_wrap("(", js_doc_type<typename T::value_type>(book), "|null)");
  } else if constexpr (detail::is_vector<T>::value) {
    return detail::js_doc_wrap("Array<", js_doc_type<typename T::value_type>(book), ">");
  } else if constexpr (detail::is_string_map<T>::value) {
    return detail::js_doc_wrap("Object<string, ", js_doc_type<typename T::mapped_type>(book), ">");
  } else if constexpr (std::is_same_v<T, Value>) {
    return "*";
  } else if constexpr (DeclaredRecord<T>) {
    return detail::js_doc_record<T>(book);
  } else if constexpr (NamedEnum<T>) {
    return detail::js_doc_wrap("(", detail::js_doc_enum<T>(), ")");
  } else {
    return "*";
  }
}

}  // namespace quorvane::json
