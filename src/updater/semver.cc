/*
 * Parses semantic versions and ranks them by precedence. Parsing cuts the text from the back,
 * build metadata first, then the pre-release part, and reads what remains as three numbers. The
 * comparison relies on the parser having refused numeric pre-release identifiers with leading
 * zeros.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace quorvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// A numeric identifier: digits, no leading zero unless it is "0", within
// 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
  // from_chars alone would accept "01" or stop quietly at a letter. It does report overflow, so
  // 18446744073709551615 is read and the next number refused.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Empty parts are kept, so "1..2" gives three parts and empty text gives one; the callers rely on
// this to refuse them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

// With the flag set "01" is refused, while "0" and "01a" pass. Build metadata is checked without
// it, so "+001" is valid.
bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  for (std::string_view id : split_dots(s)) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return false;
    if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

UpdaterResult<SemVer> parse_semver(std::string_view text) {
  auto refuse = [&] { return unexpected("invalid version \"" + std::string(text) + "\": not a semantic version"); };
  std::string_view rest = text;
  SemVer v;
  // The build part has to go first because it may contain hyphens: in "1.0.0+a-b" the hyphen
  // starts no pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return refuse();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; "1.0.0-x-y.1" has the identifiers "x-y" and "1".
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    const std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return refuse();
    for (std::string_view id : split_dots(pre)) v.pre_release.emplace_back(id);
    rest = rest.substr(0, dash);
  }
  const auto core = split_dots(rest);
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch)) {
    return refuse();
  }
  return v;
}

// Build metadata takes no part, so 1.0.0+a and 1.0.0+b compare as equal (0).
int compare_precedence(const SemVer& a, const SemVer& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release without pre-release identifiers ranks above any that has them.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return cmp(a.pre_release.empty() ? 1 : 0, b.pre_release.empty() ? 1 : 0);
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    // Numeric identifiers stay text and may exceed 64 bits. For 9 against 10 the lengths 1 and 2
    // decide, where a plain text comparison would put 10 first.
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      // Same digits without leading zeros: the longer is the larger.
      if (int c = cmp(x.size(), y.size())) return c;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared identifiers are equal here, so the longer list ranks higher: 1.0.0-alpha comes
  // before 1.0.0-alpha.1.
  return cmp(a.pre_release.size(), b.pre_release.size());
}

}  // namespace quorvane::updater
