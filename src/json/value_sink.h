#pragma once
// Builds a Value from the text readers' events (internal to the toolkit):
// for parse_value and Value fields (objects normalised: last of repeated
// keys, sorted), and for the capture of a subtree that a hand-written codec
// decodes (objects as read).

#include <vector>

#include "json/decoder.h"
#include "json/value.h"

namespace quorvane::json::detail {

class ValueSink : public Sink {
 public:
  enum class Objects { Normalised, AsRead };
  explicit ValueSink(Objects mode = Objects::Normalised) : mode_(mode) {}

  void retarget(Value* v) {
    pending_ = v;
    stack_.clear();
  }

  bool null(Decoder& d) override;
  bool boolean(Decoder& d, bool b) override;
  bool number(Decoder& d, const Number& n) override;
  bool string(Decoder& d, std::string_view s) override;
  Sink* begin_object(Decoder& d) override;
  Sink* begin_array(Decoder& d) override;
  Sink* key(Decoder& d, std::string_view k) override;
  Sink* element(Decoder& d) override;
  bool end_object(Decoder& d) override;
  bool end_array(Decoder& d) override;
  std::string expecting() const override { return "any value"; }

 protected:
  // Called once the whole value has been read.
  virtual bool complete(Decoder&) { return true; }

 private:
  bool scalar_done(Decoder& d) { return stack_.empty() ? complete(d) : true; }

  Objects mode_;
  Value* pending_ = nullptr;
  std::vector<Value*> stack_;  // open containers, innermost last
};

}  // namespace quorvane::json::detail
