#pragma once
// Interface language choice: how a locale name becomes a language code, and
// which supported language (one of the registry, locale/language_registry.h)
// a saved choice and the system language give. All pure functions except
// detect_system_language, which asks the platform; none of them fails,
// every undecidable case ends in "en".

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_locale.h"

namespace quorvane {

// True exactly for the code of a registered interface language
// (case-sensitive): "en", "ar", "es" and "fr" today.
bool is_supported_language(std::string_view code);

// A locale name ("fr-CA", "en_US.UTF-8", " FIL ") to a language code: trimmed,
// cut before the first "-", ".", "@" or "_", ASCII lower-cased; the result
// when it is two or three letters a to z, else "en". The code need not be a
// supported one ("zh", "fil").
std::string normalize_language_tag(std::string_view locale_name);

// The system's language code: normalize_language_tag of the platform's
// interface locale name, or "en" when the platform has none.
std::string detect_system_language(const platform::SystemLocale& source);
std::string detect_system_language();

// The saved choice, trimmed, when it is exactly a supported code; else the
// system language when normalising it gives a supported code; else "en".
// "FR", "auto", "de" and the empty text are no choice.
std::string resolve_ui_language(std::optional<std::string_view> saved,
                                std::string_view system_language);

}  // namespace quorvane
