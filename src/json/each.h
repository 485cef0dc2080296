#pragma once
// Reading a long JSON list one element at a time: the list's text is read
// as from_json_bytes<std::vector<T>> reads it, with the same errors, but
// each element is handed on as soon as it is whole and then dropped.

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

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

}  // namespace detail

// Reads a list of T from bytes as from_json_bytes<std::vector<T>> does (the
// same errors for the same input), but hands each element to `each`
// (bool(T&&), or bool(T&&, ElementText) to learn where its text stands) as
// soon as it is read whole instead of keeping the list: a long list costs
// one element's memory. Elements before an error have been
// handed on. When `each` answers false the reading stops there and the
// answer is a success with `stopped` set.
template <class T, class F>
JsonResult<void> for_each_json_list_element(std::span<const std::uint8_t> bytes, F&& each, bool& stopped) {
  detail::EachSink<T, std::remove_reference_t<F>> sink(each);
  auto decoded = detail::decode(reinterpret_cast<const char*>(bytes.data()), bytes.size(), sink);
  stopped = sink.stopped();
  if (stopped) return {};
  return decoded;
}

}  // namespace quorvane::json
