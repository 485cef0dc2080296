#pragma once
// An answer of many rows whose texts repeat from row to row (parties,
// dates, currencies, statuses), written as
//   {"texts": [each shared text once], "rows": [[...], ...]}
// where a shared text in a row is its place in "texts". The rows are written
// first, into a text of their own, so that the table of texts they fill can
// stand before them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/writer.h"

namespace quorvane {

class SharedTextRows {
 public:
  SharedTextRows() : rows_(rows_text_) {}
  SharedTextRows(const SharedTextRows&) = delete;
  SharedTextRows& operator=(const SharedTextRows&) = delete;

  // Where the rows are written.
  json::Writer& rows() { return rows_; }

  // The text's place in "texts", added at its first use. Keeps a view of
  // the text: it must outlive `finish`.
  std::int64_t place(std::string_view text) {
    const auto [it, added] = places_.emplace(text, static_cast<std::int64_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return it->second;
  }

  // The text's place in the rows, or null where there is none.
  void place_or_null(const std::optional<std::string>& text) {
    if (text) {
      rows_.int64(place(*text));
    } else {
      rows_.null();
    }
  }

  // Writes the object, once every row is written.
  void finish(json::Writer& w) const {
    w.begin_object();
    w.key("texts");
    w.begin_array();
    for (const std::string_view text : texts_) w.string(text);
    w.end_array();
    w.key("rows");
    w.raw_value(rows_text_);
    w.end_object();
  }

 private:
  std::vector<std::string_view> texts_;
  std::unordered_map<std::string_view, std::int64_t> places_;
  std::string rows_text_;
  json::Writer rows_;
};

}  // namespace quorvane
