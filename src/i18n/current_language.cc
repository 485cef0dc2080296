#include "i18n/current_language.h"

#include <mutex>
#include <shared_mutex>

#include "locale/language.h"
#include "locale/language_registry.h"

namespace quorvane {

namespace {

struct CurrentLanguage {
  std::shared_mutex mutex;
  // Always a code of the language registry, whose texts live for the whole
  // process; English, the registry's first, until a choice is applied.
  std::string_view code = interface_languages().front().code;
};

CurrentLanguage& current() {
  static CurrentLanguage state;
  return state;
}

}  // namespace

std::string current_ui_language() {
  auto& state = current();
  std::shared_lock lock(state.mutex);
  return std::string(state.code);
}

void store_current_language(std::string_view code) {
  if (const auto* language = find_interface_language(code)) {
    auto& state = current();
    std::unique_lock lock(state.mutex);
    state.code = language->code;
  }
}

void apply_ui_language(std::optional<std::string_view> saved,
                       const platform::SystemLocale& system) {
  store_current_language(resolve_ui_language(saved, detect_system_language(system)));
}

void apply_ui_language(std::optional<std::string_view> saved) {
  apply_ui_language(saved, platform::system_locale());
}

}  // namespace quorvane
