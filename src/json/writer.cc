#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "json/error.h"

namespace quorvane::json {

namespace {

// 0: copied as it stands; otherwise the letter after the backslash ('u' for \u00XX).
constexpr auto kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    const char e = kEscape[static_cast<unsigned char>(*p)];
    if (e == 0) [[likely]]
      continue;
    out.append(run, p);
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 6);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, 2);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

Writer::Writer(std::string& out, Style style, int level)
    : out_(out), pretty_(style == Style::Pretty), level_(level < 0 ? 0 : level) {}

void Writer::newline_indent(int depth) {
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(2 * (level_ + depth)), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (outer_first_.empty()) return;  // the top-level value
  if (!first_) out_.push_back(',');
  first_ = false;
  if (pretty_) newline_indent(static_cast<int>(outer_first_.size()));
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  outer_first_.push_back(first_);
  first_ = true;
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  outer_first_.push_back(first_);
  first_ = true;
}

void Writer::end_object() {
  const bool empty = first_;
  first_ = outer_first_.back();
  outer_first_.pop_back();
  if (pretty_ && !empty) newline_indent(static_cast<int>(outer_first_.size()));
  out_.push_back('}');
}

void Writer::end_array() {
  const bool empty = first_;
  first_ = outer_first_.back();
  outer_first_.pop_back();
  if (pretty_ && !empty) newline_indent(static_cast<int>(outer_first_.size()));
  out_.push_back(']');
}

void Writer::key(std::string_view k) {
  if (!first_) out_.push_back(',');
  first_ = false;
  if (pretty_) newline_indent(static_cast<int>(outer_first_.size()));
  append_json_string(out_, k);
  if (pretty_) {
    out_.append(": ", 2);
  } else {
    out_.push_back(':');
  }
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  if (b) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
}

void Writer::null() {
  before_value();
  out_.append("null", 4);
}

void Writer::int64(std::int64_t v) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::uint64(std::uint64_t v) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::float64(double v) {
  before_value();
  if (!std::isfinite(v)) {
    out_.append("null", 4);
    return;
  }
  char buf[40];
  out_.append(buf, format_f64(v, buf));
}

void Writer::raw_value(std::string_view json) {
  before_value();
  out_.append(json);
}

}  // namespace quorvane::json
