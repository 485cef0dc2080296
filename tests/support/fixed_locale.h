#pragma once
// The system locale of the tests: it answers the name it was given (or
// none), whatever the machine's environment says, so that what a test sees
// of the interface language never depends on where it runs.

#include <optional>
#include <string>
#include <utility>

#include "platform/system_locale.h"

namespace quorvane::testing {

class FixedLocale final : public platform::SystemLocale {
 public:
  explicit FixedLocale(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> ui_locale_name() const override { return name_; }
  // Only while nothing reads the locale on another thread.
  void set(std::optional<std::string> name) { name_ = std::move(name); }

 private:
  std::optional<std::string> name_;
};

}  // namespace quorvane::testing
