#pragma once
// The JSON writer behind every stored and answered JSON text. Two layouts:
// compact (no blank anywhere) and pretty (members and elements on lines of
// their own, indented two blanks per level, "{}" and "[]" when empty,
// nothing after the closing bracket). Writing never fails; the caller keeps
// the calls balanced (each key followed by one value, containers closed).
// One Writer per text; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::json {

class Writer {
 public:
  enum class Style { Compact, Pretty };

  // Appends to `out`. `level` is the depth at which the first value stands
  // (pretty layout only): its members are indented level + 1 units.
  explicit Writer(std::string& out, Style style = Style::Compact, int level = 0);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Inside an object, before each value.
  void key(std::string_view k);

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  void int64(std::int64_t v);
  void uint64(std::uint64_t v);
  // Shortest round-trip text, a whole number keeping ".0"; not finite: null.
  void float64(double v);
  // An already written compact value, copied as it stands.
  void raw_value(std::string_view json);

  std::string& out() { return out_; }

 private:
  void before_value();
  void newline_indent(int depth);

  std::string& out_;
  bool pretty_;
  int level_;
  bool after_key_ = false;
  bool first_ = true;           // no member or element written yet in the open container
  std::vector<bool> outer_first_;  // first_ of the enclosing containers
};

// The writer copies text bytes unchanged, so text of outside origin that
// may not be UTF-8 (a file path) is checked with is_valid_utf8
// (util/utf8.h) before it is written.
//
// Appends `s` as a JSON string: \" \\ \b \f \n \r \t, other characters
// below U+0020 as \u00XX with lower-case hex, everything else unchanged.
void append_json_string(std::string& out, std::string_view s);

}  // namespace quorvane::json
