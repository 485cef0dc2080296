/*
 * Takes the interface's locale name from environment variables, through a lookup that can be
 * swapped, and offers one shared instance that reads the process environment.
 */
#include "platform/linux/system_locale_linux.h"

#include <cstdlib>
#include <utility>

namespace quorvane::platform {

LinuxSystemLocale::LinuxSystemLocale()
    : env_([](const char* name) -> const char* { return std::getenv(name); }) {}

LinuxSystemLocale::LinuxSystemLocale(EnvLookup env) : env_(std::move(env)) {}

std::optional<std::string> LinuxSystemLocale::ui_locale_name() const {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Calling an empty std::function throws, so a missing lookup counts as unset variables.
    const char* value = env_ ? env_(name) : nullptr;
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

const SystemLocale& system_locale() {
  static const LinuxSystemLocale instance;
  return instance;
}

}  // namespace quorvane::platform
