#pragma once
// GateError: why a piece of the self-test could not run at all (a sample
// that did not typeset, a folder that could not be made). The self-test
// prints the text in its report and decides nothing by a kind. Plain value;
// any thread.

#include <string>
#include <utility>

#include "util/result.h"

namespace quorvane {

class GateError {
 public:
  explicit GateError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

template <class T>
using GateResult = Result<T, GateError>;

}  // namespace quorvane
