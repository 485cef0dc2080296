/*
 * Turns the decoder's events into writes to the final place in a C++ value. decode_text makes a
 * fresh T, points the sink that SinkSelect names for it at that T, and runs decode. Sinks of
 * lists, maps and records answer an element or a member with a child sink, aimed by retarget at
 * the slot to fill, so retarget must come before any event. Child sinks are kept and reused, so
 * state that belongs to one value has to be reset in retarget or at the value's start. A refusal
 * is recorded in the Decoder and shown by returning false or null.
 */
#pragma once
// Reading a value of a declared type (record.h) from JSON text in one
// pass: one sink per type, chosen at compile time, fills the value as the
// decoder reads; only a hand-written codec's subtree is captured as a
// Value first (from_value.h decodes it).
//
// Pure; any thread.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/decoder.h"
#include "json/error.h"
#include "json/from_value.h"
#include "json/record.h"
#include "json/record_fields.h"
#include "json/value.h"
#include "json/value_sink.h"
#include "util/enum_names.h"
#include "util/result.h"

namespace quorvane::json {

namespace detail {

template <class T>
struct SinkSelect;
template <class T>
using SinkFor = typename SinkSelect<T>::type;

// Builds a child sink on first use and keeps it for later ones. The pointer also lets a type hold
// itself: a record with a list of its own kind would otherwise need a RecordSink containing a
// ListSink containing the same RecordSink, which has no finite size, and building the children up
// front would never end.
template <class T>
class Lazy {
 public:
  T& get() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }

 private:
  std::unique_ptr<T> p_;
};

class BoolSink final : public Sink {
 public:
  void retarget(bool* t) { t_ = t; }
  bool boolean(Decoder&, bool b) override {
    *t_ = b;
    return true;
  }
  std::string expecting() const override { return "a boolean"; }

 private:
  bool* t_ = nullptr;
};

template <class I>
class IntSink final : public Sink {
 public:
  void retarget(I* t) { t_ = t; }
  // For a std::uint8_t, 255 is stored and 300 goes to refuse. The negative branch exists only for
  // signed types, so -1 for an unsigned one falls through to refuse; for a std::int8_t, -128 is
  // stored and -129 is refused.
  bool number(Decoder& d, const Number& n) override {
    // The usual case inline; the refusals, with their texts, out of line.
    if (n.kind == Number::Kind::PosInt) {
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        *t_ = static_cast<I>(n.u);
        return true;
      }
    } else if constexpr (std::is_signed_v<I>) {
      if (n.kind == Number::Kind::NegInt && n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        *t_ = static_cast<I>(n.i);
        return true;
      }
    }
    return refuse(d, n);
  }
  std::string expecting() const override { return std::string(int_name<I>()); }

 private:
  // Repeats the range test in int_from_number only to get its error text. error() is read with no
  // check, so whatever number() sends here must also fail there: change the two tests together.
  [[gnu::noinline, gnu::cold]] static bool refuse(Decoder& d, const Number& n) {
    return d.fail_last(int_from_number<I>(n).error());
  }
  I* t_ = nullptr;
};

template <class F>
class FloatSink final : public Sink {
 public:
  void retarget(F* t) { t_ = t; }
  bool number(Decoder&, const Number& n) override {
    *t_ = static_cast<F>(n.as_double());
    return true;
  }
  std::string expecting() const override { return float_name<F>(); }

 private:
  F* t_ = nullptr;
};

class StringSink final : public Sink {
 public:
  void retarget(std::string* t) { t_ = t; }
  bool string(Decoder&, std::string_view s) override {
    t_->assign(s.data(), s.size());
    return true;
  }
  std::string expecting() const override { return "a string"; }

 private:
  std::string* t_ = nullptr;
};

// An enumeration on the text road: a name, or a one-member object whose
// value is null; anything else is "expected value".
template <class E>
class EnumSink final : public Sink {
 public:
  // The state goes back to Value here because one sink may serve many values; after {"a":null} it
  // would otherwise stay Closed, and closed() would still report the finished object.
  void retarget(E* t) {
    t_ = t;
    state_ = State::Value;
  }
  bool string(Decoder& d, std::string_view s) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_string(s), "unit"));
    return set(d, s);
  }
  bool null(Decoder& d) override {
    if (state_ == State::Null) {
      state_ = State::Closed;
      return true;
    }
    return d.fail_value_start({"expected value"});
  }
  bool boolean(Decoder& d, bool b) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_bool(b), "unit"));
    return d.fail_value_start({"expected value"});
  }
  bool number(Decoder& d, const Number& n) override {
    if (state_ == State::Null) return d.fail_last(invalid_type(describe_number(n), "unit"));
    return d.fail_value_start({"expected value"});
  }
  Sink* begin_array(Decoder& d) override {
    if (state_ == State::Null) {
      d.fail_before(invalid_type(kDescribeSeq, "unit"));
    } else {
      d.fail_last({"expected value"});
    }
    return nullptr;
  }
  Sink* begin_object(Decoder& d) override {
    if (state_ == State::Null) {
      d.fail_before(invalid_type(kDescribeMap, "unit"));
      return nullptr;
    }
    state_ = State::Key;
    return this;
  }
  Sink* key(Decoder& d, std::string_view k) override {
    if (state_ != State::Key) {
      d.fail_close(Close::EnumObject);
      return nullptr;
    }
    if (!set(d, k)) return nullptr;
    state_ = State::Null;
    return this;
  }
  bool end_object(Decoder& d) override {
    if (state_ == State::Key) return d.fail_last({"expected value"});
    return true;
  }
  Close closed() const override { return state_ == State::Closed ? Close::EnumObject : Close::None; }
  std::string expecting() const override { return "string or map"; }

 private:
  // The object form walks through all four. For {"a":null}, with "a" a name of E, begin_object
  // moves Value to Key, the name moves Key to Null, and the null moves Null to Closed. The plain
  // string form stays in Value.
  enum class State : std::uint8_t { Value, Key, Null, Closed };
  bool set(Decoder& d, std::string_view name) {
    if (auto e = enum_from_name<E>(name)) {
      *t_ = *e;
      return true;
    }
    return d.fail_last(unknown_variant_of<E>(name));
  }
  E* t_ = nullptr;
  State state_ = State::Value;
};

template <class X>
class OptionalSink final : public Sink {
 public:
  void retarget(std::optional<X>* t) { t_ = t; }
  bool null(Decoder&) override {
    t_->reset();
    return true;
  }
  bool boolean(Decoder& d, bool b) override { return inner().boolean(d, b); }
  bool number(Decoder& d, const Number& n) override { return inner().number(d, n); }
  bool string(Decoder& d, std::string_view s) override { return inner().string(d, s); }
  Sink* begin_object(Decoder& d) override { return inner().begin_object(d); }
  Sink* begin_array(Decoder& d) override { return inner().begin_array(d); }
  std::string expecting() const override { return "option"; }

 private:
  // Each call replaces the optional's content with a fresh X, and retarget must follow the emplace
  // that creates the object it points at. For an object or array the caller gets the inner sink's
  // answer, not this sink, so the members that follow do not come back through here and wipe what
  // was read.
  SinkFor<X>& inner() {
    t_->emplace();
    auto& s = inner_.get();
    s.retarget(&**t_);
    return s;
  }
  std::optional<X>* t_ = nullptr;
  Lazy<SinkFor<X>> inner_;
};

// A list of a given type is mostly read again and again at much the same
// length (a document's lines, a report's rows), and growing it by doubling
// moves every element it already holds each time. So a list starts with
// room for as many elements as the previous list of its type read on this
// thread, never more than the rest of the input could hold (each element
// takes at least a character and a separator); a guess far above what was
// then read is given back, so a list never keeps more spare room than
// doubling would have left it.
template <class V>
class ListSink final : public Sink {
  using E = typename V::value_type;

 public:
  void retarget(V* t) { t_ = t; }
  Sink* begin_array(Decoder& d) override {
    t_->clear();
    const std::size_t guess = std::min(last_length(), d.unread() / 2);
    if (guess > t_->capacity()) t_->reserve(guess);
    return this;
  }
  Sink* element(Decoder&) override {
    // Growing the vector may move its elements, which leaves the child sink's old pointer dead; it
    // has to be aimed at back() again each time.
    t_->emplace_back();
    auto& s = inner_.get();
    s.retarget(&t_->back());
    return &s;
  }
  bool end_array(Decoder&) override {
    const std::size_t n = t_->size();
    last_length() = n;
    // Both conditions must hold. With 100 elements of 64 bytes in a capacity of 1000, 1000 exceeds
    // 200 and the spare 57600 bytes exceed 4096, so the room is given back; 10 elements of 8 bytes
    // in a capacity of 100 leave 720 spare bytes, and the list is kept as it is.
    if (t_->capacity() > 2 * n && (t_->capacity() - n) * sizeof(E) > kSpareBytes) t_->shrink_to_fit();
    return true;
  }
  std::string expecting() const override { return "a sequence"; }

 private:
  static constexpr std::size_t kSpareBytes = 4096;
  static std::size_t& last_length() {
    thread_local std::size_t n = 0;
    return n;
  }
  V* t_ = nullptr;
  Lazy<SinkFor<E>> inner_;
};

template <class M>
class MapSink final : public Sink {
 public:
  void retarget(M* t) { t_ = t; }
  Sink* begin_object(Decoder&) override {
    t_->clear();
    return this;
  }
  Sink* key(Decoder&, std::string_view k) override {
    // A repeated key starts again from an empty value, so the last one wins and nothing of the
    // earlier one is merged in: {"a":[1],"a":[2]} gives [2]. std::map keeps its nodes in place, so
    // the pointer handed to the child stays good.
    auto it = t_->insert_or_assign(std::string(k), typename M::mapped_type{}).first;
    auto& s = inner_.get();
    s.retarget(&it->second);
    return &s;
  }
  std::string expecting() const override { return "a map"; }

 private:
  M* t_ = nullptr;
  Lazy<SinkFor<typename M::mapped_type>> inner_;
};

template <class T>
class RecordSink final : public Sink {
  static constexpr std::size_t N = field_count<T>;

 public:
  void retarget(T* t) { t_ = t; }

  Sink* begin_object(Decoder&) override {
    positional_ = false;
    seen_.reset();
    hint_ = 0;
    return this;
  }
  Sink* key(Decoder& d, std::string_view k) override {
    const std::size_t i = find_field_padded<T>(k, hint_);
    // An unknown key is no error; its value is passed over. The test must come before seen_[i], as
    // N lies outside the bitset.
    if (i == N) return &SkipSink::instance();
    if (seen_[i]) return duplicate(d, k);
    seen_.set(i);
    hint_ = i + 1;
    return child(i);
  }
  bool end_object(Decoder& d) override {
    const std::size_t missing = settle_fields(*t_, seen_);
    if (missing != N) return d.fail_last(missing_field(field_keys<T>()[missing]));
    return true;
  }
  Sink* begin_array(Decoder&) override {
    positional_ = true;
    seen_.reset();
    index_ = 0;
    return this;
  }
  Sink* element(Decoder& d) override {
    if (index_ == N) {
      d.fail_close(Close::List);
      return nullptr;
    }
    seen_.set(index_);
    return child(index_++);
  }
  bool end_array(Decoder& d) override {
    const std::size_t missing = settle_fields(*t_, seen_);
    // The index of the missing field doubles as the length found: two elements for three required
    // fields leave index 2 missing, so the error speaks of length 2.
    if (missing != N) return d.fail_last(invalid_length(missing, record_length_expecting<T>()));
    return true;
  }
  // index_ counts only in the array form and begin_object does not reset it, hence the test of
  // positional_: a sink that read a full array before must not report List for an object.
  Close closed() const override { return positional_ && index_ == N ? Close::List : Close::None; }
  std::string expecting() const override { return record_expecting<T>(); }

 private:
  [[gnu::noinline, gnu::cold]] static Sink* duplicate(Decoder& d, std::string_view k) {
    d.fail_last(duplicate_field(k));
    return nullptr;
  }
  template <std::size_t I>
  static Sink* child_at(RecordSink& self) {
    auto& s = std::get<I>(self.children_).get();
    s.retarget(&(self.t_->*(std::get<I>(Record<T>::fields).member)));
    return &s;
  }
  // Turns a field index known only at run time into a compile-time one: slot i of the table holds
  // child_at<i>. i must be below N, which key and element check first.
  Sink* child(std::size_t i) {
    using Fn = Sink* (*)(RecordSink&);
    static constexpr auto table = []<std::size_t... Is>(std::index_sequence<Is...>) {
      return std::array<Fn, N>{&child_at<Is>...};
    }(std::make_index_sequence<N>{});
    return table[i](*this);
  }

  template <class Seq>
  struct ChildrenOf;
  template <std::size_t... Is>
  struct ChildrenOf<std::index_sequence<Is...>> {
    using type = std::tuple<Lazy<SinkFor<typename FieldAt<T, Is>::member_type>>...>;
  };

  T* t_ = nullptr;
  std::bitset<N> seen_;
  std::size_t hint_ = 0;
  std::size_t index_ = 0;
  bool positional_ = false;
  typename ChildrenOf<std::make_index_sequence<N>>::type children_;
};

// A hand-written codec on the text road: the subtree is captured as read
// and decoded once complete.
template <class T>
class CaptureSink final : public ValueSink {
 public:
  CaptureSink() : ValueSink(Objects::AsRead) {}
  void retarget(T* t) {
    t_ = t;
    captured_ = Value();
    ValueSink::retarget(&captured_);
  }

 protected:
  bool complete(Decoder& d) override {
    auto r = Codec<T>::from_value(captured_, Road::Text);
    if (!r) return d.fail_last(std::move(r).error());
    *t_ = std::move(*r);
    return true;
  }

 private:
  T* t_ = nullptr;
  Value captured_;
};

// A type carried as a plain scalar: decoded into its carrier, then converted.
template <class T>
class ViaSink final : public Sink {
  using U = typename Codec<T>::via;
  static_assert(std::is_arithmetic_v<U> || std::is_same_v<U, std::string>,
                "a codec's via type is an integer, a double, a bool or a string");

 public:
  void retarget(T* t) {
    t_ = t;
    inner_.retarget(&tmp_);
  }
  bool null(Decoder& d) override { return inner_.null(d) && done(d); }
  bool boolean(Decoder& d, bool b) override { return inner_.boolean(d, b) && done(d); }
  bool number(Decoder& d, const Number& n) override { return inner_.number(d, n) && done(d); }
  bool string(Decoder& d, std::string_view s) override { return inner_.string(d, s) && done(d); }
  Sink* begin_object(Decoder& d) override { return inner_.begin_object(d); }
  Sink* begin_array(Decoder& d) override { return inner_.begin_array(d); }
  std::string expecting() const override { return inner_.expecting(); }

 private:
  // Reached only when the inner sink returned true, because of the && in the callers. tmp_ can be
  // moved out although the sink is reused, since the next accepted value overwrites it before it
  // is read again.
  bool done(Decoder& d) {
    auto r = Codec<T>::from_via(std::move(tmp_));
    if (!r) return d.fail_last(std::move(r).error());
    *t_ = std::move(*r);
    return true;
  }
  T* t_ = nullptr;
  U tmp_{};
  SinkFor<U> inner_;
};

// Codecs are tested first, so a specialised Codec<T> overrides the built-in form, even for a type
// that is also a record or an enumeration. decode_value in from_value.h tests in the same order;
// the two must stay in step, or a type would read differently from text and from a Value.
template <class T>
struct SinkSelect {
  static auto pick() {
    if constexpr (HandCodec<T>) {
      return std::type_identity<CaptureSink<T>>{};
    } else if constexpr (ViaCodec<T>) {
      return std::type_identity<ViaSink<T>>{};
    } else if constexpr (std::is_same_v<T, bool>) {
      return std::type_identity<BoolSink>{};
    } else if constexpr (is_int<T>) {
      return std::type_identity<IntSink<T>>{};
    } else if constexpr (std::is_floating_point_v<T>) {
      return std::type_identity<FloatSink<T>>{};
    } else if constexpr (std::is_same_v<T, std::string>) {
      return std::type_identity<StringSink>{};
    } else if constexpr (is_optional<T>::value) {
      return std::type_identity<OptionalSink<typename T::value_type>>{};
    } else if constexpr (is_vector<T>::value) {
      return std::type_identity<ListSink<T>>{};
    } else if constexpr (is_string_map<T>::value) {
      return std::type_identity<MapSink<T>>{};
    } else if constexpr (std::is_same_v<T, Value>) {
      return std::type_identity<ValueSink>{};
    } else if constexpr (DeclaredRecord<T>) {
      return std::type_identity<RecordSink<T>>{};
    } else if constexpr (NamedEnum<T>) {
      return std::type_identity<EnumSink<T>>{};
    } else {
      static_assert(always_false<T>, "no JSON form declared for this type");
    }
  }
  using type = typename decltype(pick())::type;
};

template <class T>
JsonResult<T> decode_text(const char* data, std::size_t size) {
  T out{};
  SinkFor<T> sink;
  // The sink keeps a bare pointer to out, so out must stay in place until decode is done. After a
  // failure it may be half filled and is dropped with the frame.
  sink.retarget(&out);
  QV_TRY(decode(data, size, sink));
  return out;
}

}  // namespace detail

// Reads one T from JSON text in one pass. On error nothing is returned but
// the error, whose text ends with " at line L column C".
template <class T>
JsonResult<T> from_json_text(std::string_view text) {
  return detail::decode_text<T>(text.data(), text.size());
}

// The same over bytes; strings must be valid UTF-8.
template <class T>
JsonResult<T> from_json_bytes(std::span<const std::uint8_t> bytes) {
  return detail::decode_text<T>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace quorvane::json
