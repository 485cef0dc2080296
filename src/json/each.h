#pragma once
// Reading a long JSON list one element at a time: the list's text is read
// as from_json_bytes<std::vector<T>> reads it, with the same errors, but
// each element is handed on as soon as it is whole and then dropped.

#include <cstdint>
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
};

namespace detail {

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

// Where each element of a list stands, found by the list's punctuation
// alone (strings skipped, brackets matched, nesting within the decoder's
// limit): the whole text is "[", elements parted by commas, "]", with JSON
// blank space around each piece. False for anything else, which the whole
// read then answers.
inline bool split_list(std::string_view t, std::vector<ElementText>& out) {
  constexpr int kMaxDepth = Decoder::kMaxDepth;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n && blank(t[i])) ++i;
  if (i == n || t[i] != '[') return false;
  ++i;
  while (i < n && blank(t[i])) ++i;
  if (i < n && t[i] == ']') {
    ++i;
  } else {
    for (;;) {
      if (i == n) return false;
      const std::size_t start = i;
      int depth = 1;  // the list's own bracket
      const char c = t[i];
      if (c == '{' || c == '[' || c == '"') {
        bool in_string = false;
        for (; i < n; ++i) {
          const char d = t[i];
          if (in_string) {
            if (d == '\\') {
              ++i;
            } else if (d == '"') {
              in_string = false;
              if (depth == 1) break;
            }
          } else if (d == '"') {
            in_string = true;
          } else if (d == '{' || d == '[') {
            if (++depth > kMaxDepth) return false;
          } else if (d == '}' || d == ']') {
            if (--depth == 1) break;
          }
        }
        if (i >= n) return false;
        ++i;
      } else {
        while (i < n && !blank(t[i]) && t[i] != ',' && t[i] != ']') ++i;
        if (i == start) return false;
      }
      out.push_back(ElementText{.offset = start, .size = i - start});
      while (i < n && blank(t[i])) ++i;
      if (i == n) return false;
      if (t[i] == ']') {
        ++i;
        break;
      }
      if (t[i] != ',') return false;
      ++i;
      while (i < n && blank(t[i])) ++i;
    }
  }
  while (i < n && blank(t[i])) ++i;
  return i == n;
}

}  // namespace detail

// Reads a list of T from bytes as from_json_bytes<std::vector<T>> does (the
// same errors for the same input), but hands each element to `each`
// (bool(T&&), or bool(T&&, ElementText) to learn where its text stands) as
// soon as it is read whole instead of keeping the list: a long list costs
// one element's memory. Elements before an error have been
// handed on. When `each` answers false the reading stops there and the
// answer is a success with `stopped` set.
//
// A well-formed list is read an element at a time, each from its own text,
// so that a long list needs no working copy of its whole text (the decoder
// makes one per read); whatever does not read that way is read whole
// again, which answers it as before, the elements already handed on not
// handed on twice.
template <class T, class F>
JsonResult<void> for_each_json_list_element(std::span<const std::uint8_t> bytes, F&& each, bool& stopped) {
  const auto hand = [&](T&& item, ElementText text) {
    if constexpr (std::is_invocable_v<F&, T&&, ElementText>) {
      return each(std::move(item), text);
    } else {
      (void)text;
      return each(std::move(item));
    }
  };
  std::size_t handed = 0;
  std::vector<ElementText> parts;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (detail::split_list(text, parts)) {
    bool whole = true;
    for (const ElementText& at : parts) {
      JsonResult<T> item = detail::decode_text<T>(text.data() + at.offset, at.size);
      if (!item) {
        whole = false;
        break;
      }
      ++handed;
      if (!hand(std::move(item).value(), at)) {
        stopped = true;
        return {};
      }
    }
    if (whole) {
      stopped = false;
      return {};
    }
  }
  std::size_t skipped = 0;
  auto rest = [&](T&& item, ElementText at) { return skipped++ < handed ? true : hand(std::move(item), at); };
  detail::EachSink<T, decltype(rest)> sink(rest);
  auto decoded = detail::decode(text.data(), text.size(), sink);
  stopped = sink.stopped();
  if (stopped) return {};
  return decoded;
}

}  // namespace quorvane::json
