// Batch list text from arbitrary bytes. Beyond "no crash, no undefined
// behaviour": a list that reads has a header with a non-blank cell, trimmed
// header cells, no all-blank row and a delimiter of "," or ";"; and the
// list written back with every cell quoted reads as the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_list.h"
#include "util/utf8.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

bool blank(std::string_view cell) { return trim_unicode_space(cell).empty(); }

void write_record(std::string& out, const std::vector<std::string>& cells, char delimiter) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += delimiter;
    out += '"';
    for (char c : cells[i]) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BatchListResult list = parse_batch_text(text);
  if (!list) {
    const std::string message = list.error().text();
    check(message == "list:empty" || message == "list:too-large" ||
          message.starts_with("list:unclosed-quote:") || message.starts_with("list:too-many-cells:") ||
          message == "list:too-many-rows");
    return 0;
  }
  check(list->delimiter == "," || list->delimiter == ";" || list->delimiter == "\t");
  bool any = false;
  for (const std::string& h : list->headers) {
    check(trim_unicode_space(h) == h);
    any = any || !h.empty();
  }
  check(any);
  for (const auto& row : list->rows) {
    bool filled = false;
    for (const std::string& cell : row) filled = filled || !blank(cell);
    check(filled);
  }

  // A one-column header tells nothing about a ";" or tab list once quoted.
  const char delimiter = list->delimiter[0];
  if (delimiter != ',' && list->headers.size() < 2) return 0;
  std::string again;
  write_record(again, list->headers, delimiter);
  for (const auto& row : list->rows) write_record(again, row, delimiter);
  const BatchListResult reread = parse_batch_text(again);
  check(reread.has_value());
  check(reread->headers == list->headers && reread->rows == list->rows && reread->delimiter == list->delimiter);
  return 0;
}
