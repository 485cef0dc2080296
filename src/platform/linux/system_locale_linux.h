#pragma once
// The interface locale name on Linux: the locale environment in the order in
// which the C library decides the language of messages, LC_ALL first, then
// LC_MESSAGES, then LANG. A variable that is unset or empty does not count.

#include <functional>
#include <optional>
#include <string>

#include "platform/system_locale.h"

namespace quorvane::platform {

class LinuxSystemLocale final : public SystemLocale {
 public:
  // Reads one environment variable; answers null when it is unset.
  using EnvLookup = std::function<const char*(const char* name)>;

  // With no lookup given, the process environment is read.
  LinuxSystemLocale();
  explicit LinuxSystemLocale(EnvLookup env);

  // The first non-empty value of LC_ALL, LC_MESSAGES and LANG, or nothing.
  std::optional<std::string> ui_locale_name() const override;

 private:
  EnvLookup env_;
};

}  // namespace quorvane::platform
