#pragma once
// The answer of a command that sends a long list a page at a time, one
// object: "total", how many rows the whole list holds; "first", the place
// in it of the page's first row; "page", the page's rows in the form the
// list's own answer writes them (`Rows`).

#include <cstdint>

#include "json/json.h"
#include "json/record.h"
#include "json/writer.h"

namespace quorvane {

template <class Rows>
struct PageAnswer {
  std::int64_t total = 0;
  std::int64_t first = 0;
  Rows page{};
};

template <class Rows>
struct json::Codec<PageAnswer<Rows>> {
  static void write(Writer& w, const PageAnswer<Rows>& answer) {
    w.begin_object();
    w.key("total");
    w.int64(answer.total);
    w.key("first");
    w.int64(answer.first);
    w.key("page");
    json::Codec<Rows>::write(w, answer.page);
    w.end_object();
  }
  // Answers are written only; reading one is refused.
  static JsonResult<PageAnswer<Rows>> from_value(const Value&, Road) {
    return unexpected(JsonError{"a page of a list is not read back"});
  }
};

}  // namespace quorvane
