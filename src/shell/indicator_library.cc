/*
 * Resolves the indicator functions on the first call and keeps the outcome, so later calls return
 * the stored result, a failure included, without another attempt.
 */
#include "shell/indicator_library.h"

#include <array>
#include <cstddef>
#include <mutex>

#include "util/shared_library.h"

namespace quorvane {

const std::optional<std::string>& load_indicator_library() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
#define QV_INDICATOR_NAME(name) #name,
    static constexpr const char* kNames[] = {QV_INDICATOR_FUNCTIONS(QV_INDICATOR_NAME)};
#undef QV_INDICATOR_NAME
    std::array<void*, std::size(kNames)> symbols{};
    failure = load_shared_library("libayatana-appindicator3.so.1", kNames, symbols);
    if (failure) return;
    std::size_t at = 0;
// The names and these assignments expand from one list, so symbols[at] always belongs to name.
#define QV_INDICATOR_SET(name) name = reinterpret_cast<decltype(name)>(symbols[at++]);
    QV_INDICATOR_FUNCTIONS(QV_INDICATOR_SET)
#undef QV_INDICATOR_SET
  });
  return failure;
}

}  // namespace quorvane
