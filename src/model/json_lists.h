#pragma once
// Writing a list of records as one JSON array, compact (command answers) or
// pretty (data-pack members), and appending one record in either layout.
// Internal to the model's record files.

#include <span>
#include <string>

#include "json/codec.h"
#include "json/writer.h"

namespace quorvane::detail {

template <class T>
void append_compact(std::string& out, const T& value) {
  json::Writer w(out);
  json::write(w, value);
}

template <class T>
void append_pretty(std::string& out, const T& value, int level) {
  json::Writer w(out, json::Writer::Style::Pretty, level);
  json::write(w, value);
}

template <class T>
std::string list_json(std::span<const T> items, json::Writer::Style style) {
  std::string out;
  json::Writer w(out, style, 0);
  w.begin_array();
  for (const T& item : items) json::write(w, item);
  w.end_array();
  return out;
}

}  // namespace quorvane::detail
