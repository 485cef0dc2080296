#pragma once
// An error that is only the sentence it carries: what the user reads or the
// log keeps, for a module whose callers never decide by a kind. Each module
// names its own with a tag of its own, so that a function's error still says
// which module it came from and one module's cannot pass for another's.

#include <string>
#include <utility>

namespace quorvane {

template <class Module>
class TextError {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace quorvane
