#pragma once
// Reading a long JSON list one element at a time: the list's text is read
// as from_json_bytes<std::vector<T>> reads it, with the same errors, but
// each element is handed on as soon as it is whole and then dropped. The
// text may come whole or in pieces (JsonListPieces).

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/from_text.h"

namespace quorvane::json {

// Where an element's text stands in the list's text: from its first
// character to its last (no blank space or comma around it), so that it
// reads alone as the element it is.
struct ElementText {
  std::size_t offset = 0;
  std::size_t size = 0;
  bool operator==(const ElementText&) const = default;
};

namespace detail {

// Outside a string only a quote and the four brackets move the list scan.
inline bool list_structural(char c) { return c == '"' || c == '{' || c == '}' || c == '[' || c == ']'; }

// The first of those in p[i, n), else n. Byte by byte: between the
// strings of a pretty list (a pack's) the gaps are an indentation and a
// comma, too short for a wide scan to pay; 16 bytes at a time with SSE2
// took 1.06 times as long as this loop on a pretty list of 5,000 line
// records, crossed as the reader crosses it (strings by memchr).
inline std::size_t next_structural(const char* p, std::size_t i, std::size_t n) {
  while (i < n && !list_structural(p[i])) ++i;
  return i;
}

// A list's sink that keeps one element at a time: each is handed to `each`
// once the next one starts or the list ends, with where its text stands.
// Every other event goes where ListSink sends it, so the errors are the
// same.
template <class E, class F>
class EachSink final : public Sink {
 public:
  explicit EachSink(F& each) : each_(each) {}
  Sink* begin_array(Decoder&) override {
    pending_ = false;
    return this;
  }
  Sink* element(Decoder& d) override {
    if (!hand_on(d)) return nullptr;
    item_ = E{};
    pending_ = true;
    start_ = d.current_value_start();
    auto& s = inner_.get();
    s.retarget(&item_);
    return &s;
  }
  bool end_array(Decoder& d) override { return hand_on(d); }
  std::string expecting() const override { return "a sequence"; }
  bool stopped() const { return stopped_; }

 private:
  bool hand_on(Decoder& d) {
    if (!pending_) return true;
    pending_ = false;
    const ElementText text{.offset = start_, .size = d.previous_event_end() - start_};
    bool go_on = false;
    if constexpr (std::is_invocable_v<F&, E&&, ElementText>) {
      go_on = each_(std::move(item_), text);
    } else {
      go_on = each_(std::move(item_));
    }
    if (go_on) return true;
    stopped_ = true;
    return d.fail_last(JsonError{"stopped"});
  }

  F& each_;
  E item_{};
  bool pending_ = false;
  std::size_t start_ = 0;
  bool stopped_ = false;
  Lazy<SinkFor<E>> inner_;
};

}  // namespace detail

// As the T of a JsonListPieces: each element's text is handed on as it is,
// not decoded (`each` is bool(std::string_view, ElementText)), for a caller
// that decodes the elements elsewhere, on other threads say.
struct ElementSource {};

// A list of T read from its text fed in pieces (as it is inflated from an
// archive, say): each element is read alone from its own text as soon as
// that text is complete and handed to `each` (bool(T&&), or
// bool(T&&, ElementText) to learn where its text stands in the whole), so
// the list's text is never held whole; only an element's text that spans
// two pieces is copied.
//
// This road takes a well-formed list only: the text is "[", elements
// parted by commas, "]", with JSON blank space around each piece, and each
// element reads alone. Whatever does not read that way leaves the reader
// `failed`, with the elements before it handed on; the caller then reads
// the whole text with for_each_json_list_element, skipping `handed()`
// elements, which answers exactly as the whole read would, errors and all.
// A list this reader finishes is one the whole read takes, with the same
// elements. When `each` answers false the reader is `stopped`. An element
// whose text is longer than `max_element` bytes is never held whole: the
// reader fails there, `too_long`, having held at most that much of it.
template <class T, class F>
class JsonListPieces {
 public:
  explicit JsonListPieces(F each, std::size_t max_element = static_cast<std::size_t>(-1))
      : each_(std::forward<F>(each)), max_element_(max_element) {}

  // Reads the next piece; false once the reader has failed or stopped.
  bool feed(std::span<const std::uint8_t> piece) {
    const auto* p = reinterpret_cast<const char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n && !failed_ && !stopped_) {
      const char c = p[i];
      switch (state_) {
        case State::Start:
          if (blank(c)) break;
          if (c != '[') return fail();
          state_ = State::Open;
          break;
        case State::Open:
        case State::Comma:
          if (blank(c)) break;
          if (c == ']' && state_ == State::Open) {
            state_ = State::End;
            break;
          }
          if (c == ',' || c == ']') return fail();
          begin_element(c);
          // The element's own scan reads this character again.
          i = scan_element(p, i, n);
          continue;
        case State::Element:
          i = scan_element(p, i, n);
          continue;
        case State::After:
          if (blank(c)) break;
          if (c == ']') {
            state_ = State::End;
          } else if (c == ',') {
            state_ = State::Comma;
          } else {
            return fail();
          }
          break;
        case State::End:
          if (!blank(c)) return fail();
          break;
      }
      ++i;
    }
    consumed_ += i;
    return !failed_ && !stopped_;
  }

  // The text has ended: true when it was a whole list, read to its end.
  bool finish() {
    if (failed_ || stopped_) return false;
    if (state_ == State::Element && scalar_) complete(nullptr, 0);
    if (state_ != State::End) return fail();
    return true;
  }

  bool failed() const { return failed_; }
  bool too_long() const { return too_long_; }
  bool stopped() const { return stopped_; }
  // How many elements `each` has been given.
  std::size_t handed() const { return handed_; }

 private:
  enum class State : std::uint8_t { Start, Open, Comma, Element, After, End };
  static constexpr int kMaxDepth = detail::Decoder::kMaxDepth;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  bool fail() {
    failed_ = true;
    return false;
  }

  void begin_element(char c) {
    state_ = State::Element;
    scalar_ = c != '{' && c != '[' && c != '"';
    depth_ = 1;  // the list's own bracket
    in_string_ = false;
    escaped_ = false;
    started_ = false;
    held_.clear();
  }

  // Scans the element from p[i] on; answers where its scan stopped in the
  // piece: after the element's last character, or the piece's end.
  std::size_t scan_element(const char* p, std::size_t i, std::size_t n) {
    const std::size_t from = i;
    if (!started_) start_ = consumed_ + i;
    started_ = true;
    if (scalar_) {
      while (i < n && !blank(p[i]) && p[i] != ',' && p[i] != ']') ++i;
      if (i == n) {
        hold(p + from, n - from);
        return i;
      }
      complete(p + from, i - from);
      return i;
    }
    // Strings are crossed by memchr, to their closing quote or a
    // backslash; the quote found is kept until the scan passes it, so that
    // a run of backslashes costs no more than one pass.
    std::size_t quote = kNone;
    while (i < n) {
      if (in_string_) {
        if (escaped_) {
          escaped_ = false;
          ++i;
          continue;
        }
        if (quote == kNone || quote < i) {
          const void* q = std::memchr(p + i, '"', n - i);
          quote = q != nullptr ? static_cast<std::size_t>(static_cast<const char*>(q) - p) : n;
        }
        if (const void* b = std::memchr(p + i, '\\', quote - i); b != nullptr) {
          i = static_cast<std::size_t>(static_cast<const char*>(b) - p) + 1;
          escaped_ = true;
          continue;
        }
        i = quote;
        if (i == n) break;
        in_string_ = false;
        if (depth_ == 1) break;
        ++i;
        continue;
      }
      i = detail::next_structural(p, i, n);
      if (i == n) break;
      const char d = p[i];
      if (d == '"') {
        in_string_ = true;
      } else if (d == '{' || d == '[') {
        if (++depth_ > kMaxDepth) {
          fail();
          return n;
        }
      } else if (d == '}' || d == ']') {
        if (--depth_ == 1) break;
      }
      ++i;
    }
    if (i == n) {
      hold(p + from, n - from);
      return i;
    }
    complete(p + from, i + 1 - from);
    return i + 1;
  }

  // Keeps the part of the element's text that a piece ends with, within
  // the element's bound.
  void hold(const char* text, std::size_t size) {
    if (size > max_element_ - held_.size()) {
      too_long_ = true;
      fail();
      return;
    }
    held_.append(text, size);
  }

  // The element's text ends with `tail` (the part in the current piece);
  // what earlier pieces gave is held.
  void complete(const char* tail, std::size_t size) {
    state_ = State::After;
    const char* text = tail;
    std::size_t whole = size;
    if (!held_.empty()) {
      hold(tail, size);
      if (too_long_) return;
      text = held_.data();
      whole = held_.size();
    } else if (size > max_element_) {
      too_long_ = true;
      fail();
      return;
    }
    if constexpr (std::is_same_v<T, ElementSource>) {
      ++handed_;
      // The text may be held_ itself, so it is not cleared before `each`.
      const bool go_on = each_(std::string_view(text, whole), ElementText{.offset = start_, .size = whole});
      held_.clear();
      if (!go_on) stopped_ = true;
      return;
    } else {
      decode_and_hand(text, whole);
    }
  }

  void decode_and_hand(const char* text, std::size_t whole) {
    JsonResult<T> item = detail::decode_text<T>(text, whole);
    held_.clear();
    if (!item) {
      fail();
      return;
    }
    ++handed_;
    bool go_on = false;
    if constexpr (std::is_invocable_v<F&, T&&, ElementText>) {
      go_on = each_(std::move(item).value(), ElementText{.offset = start_, .size = whole});
    } else {
      go_on = each_(std::move(item).value());
    }
    if (!go_on) stopped_ = true;
  }

  F each_;
  State state_ = State::Start;
  bool scalar_ = false;
  bool in_string_ = false;
  bool escaped_ = false;
  bool started_ = false;
  int depth_ = 0;
  bool failed_ = false;
  bool too_long_ = false;
  bool stopped_ = false;
  std::size_t max_element_;
  std::size_t handed_ = 0;
  std::size_t consumed_ = 0;  // bytes of the pieces before the current one
  std::size_t start_ = 0;     // where the current element's text begins
  std::string held_;          // the current element's text from earlier pieces
};

// Reads a list of T from bytes as from_json_bytes<std::vector<T>> does (the
// same errors for the same input), but hands each element to `each`
// (bool(T&&), or bool(T&&, ElementText) to learn where its text stands) as
// soon as it is read whole instead of keeping the list: a long list costs
// one element's memory. Elements before an error have been handed on. When
// `each` answers false the reading stops there and the answer is a success
// with `stopped` set. The first `skip` elements are read but not handed on
// (they were, by a JsonListPieces that failed after them).
//
// A well-formed list is read an element at a time, each from its own text,
// so that a long list needs no working copy of its whole text (the decoder
// makes one per read); whatever does not read that way is read whole
// again, which answers it as before, the elements already handed on not
// handed on twice.
template <class T, class F>
JsonResult<void> for_each_json_list_element(std::span<const std::uint8_t> bytes, F&& each, bool& stopped,
                                            std::size_t skip = 0) {
  const auto hand = [&](T&& item, ElementText text) {
    if constexpr (std::is_invocable_v<F&, T&&, ElementText>) {
      return each(std::move(item), text);
    } else {
      (void)text;
      return each(std::move(item));
    }
  };
  std::size_t handed = skip;
  if (skip == 0) {
    JsonListPieces<T, decltype(hand)&> pieces(hand);
    pieces.feed(bytes);
    if (pieces.finish() || pieces.stopped()) {
      stopped = pieces.stopped();
      return {};
    }
    handed = pieces.handed();
  }
  std::size_t skipped = 0;
  auto rest = [&](T&& item, ElementText at) { return skipped++ < handed ? true : hand(std::move(item), at); };
  detail::EachSink<T, decltype(rest)> sink(rest);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto decoded = detail::decode(text.data(), text.size(), sink);
  stopped = sink.stopped();
  if (stopped) return {};
  return decoded;
}

}  // namespace quorvane::json
