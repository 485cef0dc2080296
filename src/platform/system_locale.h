#pragma once
// Where the user's interface locale name comes from. The language code
// derived from it is decided elsewhere (locale/language.h); this seam only
// hands over the raw name, so that tests can inject any name and the
// application can run on a platform without one.

#include <optional>
#include <string>

namespace quorvane::platform {

class SystemLocale {
 public:
  virtual ~SystemLocale() = default;

  // The name of the user's interface locale as the platform spells it
  // ("fr-CA", "en_US.UTF-8", ...), or nothing when the platform has none.
  // Never fails. Safe to call from any thread as long as nothing changes the
  // process environment meanwhile.
  virtual std::optional<std::string> ui_locale_name() const = 0;
};

// The platform's own source of the interface locale name. Lives for the
// whole process.
const SystemLocale& system_locale();

}  // namespace quorvane::platform
