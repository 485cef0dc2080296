#pragma once
// The text and bytes readers' engine (internal to the toolkit). RapidJSON's
// SAX reader (Debian ships 1.1.0, which has no pull interface) parses the
// input in one pass and pushes its events into a stack of sinks: each sink
// decodes one value straight into its target and hands out the sinks of
// its members and elements. The engine adds what RapidJSON leaves to us:
// the nesting limit, the position of every error, the mapping of syntax
// errors to our texts, and the check of what follows the top-level value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace quorvane::json::detail {

class Decoder;

// What may still follow in a container whose last allowed item was read:
// a record's positional form after its last field, an enumeration's
// one-member object after its null.
enum class Close : std::uint8_t { None, List, EnumObject };

// Receives one value. A container value returns the sink that receives its
// contents (usually itself); a failure returns false or nullptr after
// recording the error on the decoder.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool null(Decoder& d);
  virtual bool boolean(Decoder& d, bool b);
  virtual bool number(Decoder& d, const Number& n);
  virtual bool string(Decoder& d, std::string_view s);
  virtual Sink* begin_object(Decoder& d);
  virtual Sink* begin_array(Decoder& d);
  // Once this sink holds an open object: the sink of the member's value.
  // At least eight bytes from k.data() are readable (the key's buffer is
  // padded), so a key can be compared a word at a time.
  virtual Sink* key(Decoder& d, std::string_view k);
  // Once this sink holds an open array: the sink of the next element.
  virtual Sink* element(Decoder& d);
  virtual bool end_object(Decoder& d);
  virtual bool end_array(Decoder& d);
  virtual Close closed() const { return Close::None; }
  // The expectation text of "invalid type" errors ("i64", "struct Totals").
  virtual std::string expecting() const = 0;
};

// Accepts any value and drops it (RapidJSON still validates it).
class SkipSink final : public Sink {
 public:
  bool null(Decoder&) override { return true; }
  bool boolean(Decoder&, bool) override { return true; }
  bool number(Decoder&, const Number&) override { return true; }
  bool string(Decoder&, std::string_view) override { return true; }
  Sink* begin_object(Decoder&) override { return this; }
  Sink* begin_array(Decoder&) override { return this; }
  Sink* key(Decoder&, std::string_view) override { return this; }
  Sink* element(Decoder&) override { return this; }
  bool end_object(Decoder&) override { return true; }
  bool end_array(Decoder&) override { return true; }
  std::string expecting() const override { return "any value"; }
  static SkipSink& instance();
};

class Decoder {
 public:
  static constexpr int kMaxDepth = 127;

  // Records `e` at the last character read (the closing quote of a key,
  // the last digit of a number, a closing bracket). Returns false.
  bool fail_last(JsonError e);
  // Records `e` before the bracket just read: a container found where
  // something else was expected is reported where its bracket was seen.
  bool fail_before(JsonError e);
  // Records `e` at the first character of the value just read.
  bool fail_value_start(JsonError e);
  // Reports what follows a container's last allowed item.
  bool fail_close(Close c);

  // The position after the last character of the current event.
  std::size_t tell() const { return token_ ? token_end(cursor()) : cursor(); }
  // How many bytes of the input are not read yet (a bound on what the rest
  // of a container can hold).
  std::size_t unread() const { return size_ - cursor(); }
  // Where the value whose first event is the current one begins, and where
  // the event before the current one ended (a container's closing bracket
  // included), as positions in the input.
  std::size_t current_value_start() const { return value_start(); }
  std::size_t previous_event_end() const { return prev_end(); }

 protected:
  // The parser's shared read position; during a string, key or number event
  // it still stands at the token's first character.
  std::size_t cursor() const { return static_cast<std::size_t>(*cursor_ - parse_begin_); }
  // The end of the string or number token that starts at `start`.
  std::size_t token_end(std::size_t start) const;
  // Where the previous event ended.
  std::size_t prev_end() const;
  // `begin`: the input as given (positions and error texts are worked out
  // on it); `parse_begin`: the parser's working copy, whose read position
  // `cursor` points into.
  Decoder(const char* begin, std::size_t size, const char* parse_begin, char* const* cursor)
      : begin_(begin), size_(size), parse_begin_(parse_begin), cursor_(cursor) {}
  bool fail_at(std::size_t consumed, std::string message);
  std::size_t value_start() const;
  std::size_t skip_blank(std::size_t i) const;

  const char* begin_;
  std::size_t size_;
  const char* parse_begin_;
  char* const* cursor_;        // the parser's read position
  bool token_ = false;         // the current event is a string, key or number
  std::size_t mark_ = 0;       // where the previous event ended, or began if
  bool mark_token_ = false;    // it was a string, key or number
  bool failed_ = false;
  std::string error_;
  std::size_t error_at_ = 0;  // bytes consumed at the error
};

// Reads one JSON value from `data` into `root` (text and bytes roads): blank
// space around it, nothing else after it, strings valid UTF-8, nesting at
// most 127 deep. On failure the error text ends with " at line L column C".
JsonResult<void> decode(const char* data, std::size_t size, Sink& root);

struct InputScan {
  std::size_t first_invalid;  // the first byte that is no part of valid UTF-8, or the size
  bool u_escape;              // a backslash followed by 'u' stands somewhere
};
// Checks `data` and copies its `n` bytes to `out` in the same pass.
InputScan scan_copy_input(const char* data, std::size_t n, char* out);

// " at line L column C" for the position after `consumed` bytes.
std::string position_suffix(std::string_view input, std::size_t consumed);

}  // namespace quorvane::json::detail
