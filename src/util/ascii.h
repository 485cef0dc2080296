#pragma once
// ASCII case folding, for codes, schemes, digests and file extensions that
// are compared without regard to case. Only A-Z fold; every other byte,
// UTF-8 included, stays as it is, whatever the process's locale. All
// functions are pure and may be called from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Whether `a` and `b` are the same text once A-Z are folded to a-z.
constexpr bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace quorvane
