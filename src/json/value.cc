/*
 * Builds, searches, tidies and writes trees of JSON values. parse_value aims a ValueSink at an
 * empty Value and lets the decoder drive it: key or element adds an empty slot and points pending_
 * at it, the next value event fills that slot, and an open container stays on stack_ until its end
 * event. In Normalised mode an object is sorted as it closes, so inner objects are settled before
 * outer ones.
 */
#include "json/value.h"

#include <algorithm>

#include "json/value_sink.h"
#include "json/writer.h"

namespace quorvane::json {

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& m = members();
  // Searching from the back makes the last of repeated keys win, the same one normalise_members
  // keeps.
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

JsonResult<const Value*> find_unique(const Value& object, std::string_view key, std::string_view expected) {
  if (!object.is_object()) return unexpected(invalid_type(describe(object), expected));
  const Value* found = nullptr;
  for (const auto& [k, v] : object.members()) {
    if (k != key) continue;
    // The scan goes on after the first match because a repeat can stand anywhere later in the
    // object.
    if (found != nullptr) return unexpected(duplicate_field(key));
    found = &v;
  }
  // A missing key is a success holding nullptr, so callers must test the pointer as well as the
  // result.
  return found;
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return std::string(kDescribeNull);
    case Value::Kind::Bool: return describe_bool(v.as_bool());
    case Value::Kind::Number: return describe_number(v.as_number());
    case Value::Kind::String: return describe_string(v.as_string());
    case Value::Kind::Array: return std::string(kDescribeSeq);
    case Value::Kind::Object: break;
  }
  return std::string(kDescribeMap);
}

void normalise_members(Value::Object& members) {
  if (members.size() < 2) return;
  // Stability matters: equal keys must stay in input order for the loop below to know which was
  // read last.
  std::stable_sort(members.begin(), members.end(),
                   [](const Value::Member& a, const Value::Member& b) { return a.first < b.first; });
  // Of each run of equal keys keep the last one read.
  auto out = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    auto next = it + 1;
    // Members a=1, b=2, a=3 sort to a=1, a=3, b=2; a=1 is skipped, a=3 moves to slot 0 and b=2 to
    // slot 1, and the erase drops the leftover.
    if (next != members.end() && next->first == it->first) continue;
    // The test avoids moving a member onto itself while nothing has been dropped yet.
    if (out != it) *out = std::move(*it);
    ++out;
  }
  members.erase(out, members.end());
}

void write_value(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: w.null(); return;
    case Value::Kind::Bool: w.boolean(v.as_bool()); return;
    case Value::Kind::Number: {
      const Number& n = v.as_number();
      if (n.kind == Number::Kind::PosInt) {
        w.uint64(n.u);
      } else if (n.kind == Number::Kind::NegInt) {
        w.int64(n.i);
      } else {
        w.float64(n.f);
      }
      return;
    }
    case Value::Kind::String: w.string(v.as_string()); return;
    case Value::Kind::Array:
      w.begin_array();
      for (const Value& e : v.items()) write_value(w, e);
      w.end_array();
      return;
    case Value::Kind::Object:
      w.begin_object();
      for (const auto& [k, m] : v.members()) {
        w.key(k);
        write_value(w, m);
      }
      w.end_object();
      return;
  }
}

JsonResult<Value> parse_value(std::string_view text) {
  Value out;
  detail::ValueSink sink;
  sink.retarget(&out);
  QV_TRY(detail::decode(text.data(), text.size(), sink));
  return out;
}

namespace detail {

bool ValueSink::null(Decoder& d) {
  *pending_ = Value();
  return scalar_done(d);
}

bool ValueSink::boolean(Decoder& d, bool b) {
  *pending_ = Value(b);
  return scalar_done(d);
}

bool ValueSink::number(Decoder& d, const Number& n) {
  *pending_ = Value(n);
  return scalar_done(d);
}

bool ValueSink::string(Decoder& d, std::string_view s) {
  *pending_ = Value(std::string(s));
  return scalar_done(d);
}

Sink* ValueSink::begin_object(Decoder&) {
  *pending_ = Value(Value::Object{});
  // These pointers lead into the parents' vectors. They stay valid because a parent gains no
  // member or element until its open child has been popped.
  stack_.push_back(pending_);
  return this;
}

Sink* ValueSink::begin_array(Decoder&) {
  *pending_ = Value(Value::Array{});
  stack_.push_back(pending_);
  return this;
}

Sink* ValueSink::key(Decoder&, std::string_view k) {
  auto& m = stack_.back()->members();
  m.emplace_back(std::string(k), Value());
  // Taken after the insertion, since growing the vector may move its members.
  pending_ = &m.back().second;
  return this;
}

Sink* ValueSink::element(Decoder&) {
  auto& a = stack_.back()->items();
  a.emplace_back();
  pending_ = &a.back();
  return this;
}

bool ValueSink::end_object(Decoder& d) {
  // Done at the close, when no pointer into these members is needed any more; sorting earlier
  // would move the slot pending_ points at.
  if (mode_ == Objects::Normalised) normalise_members(stack_.back()->members());
  stack_.pop_back();
  return stack_.empty() ? complete(d) : true;
}

bool ValueSink::end_array(Decoder& d) {
  stack_.pop_back();
  return stack_.empty() ? complete(d) : true;
}

}  // namespace detail
}  // namespace quorvane::json
