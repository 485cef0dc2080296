#pragma once
// Joining texts with a separator, for error and report lines that list
// several parts.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

inline std::string join_texts(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace quorvane
