#include "shell/indicator_library.h"

#include <dlfcn.h>

#include <mutex>

namespace quorvane {

const std::optional<std::string>& load_indicator_library() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    constexpr const char* kSoname = "libayatana-appindicator3.so.1";
    // Never unloaded: its types stay registered with GObject.
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = std::string(kSoname) + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return;
    }
    // Every symbol is looked up before any pointer is set, so a library
    // missing one leaves all of them null rather than some.
#define QV_INDICATOR_LOOKUP(name) void* const name##_symbol = ::dlsym(handle, #name);
    QV_INDICATOR_FUNCTIONS(QV_INDICATOR_LOOKUP)
#undef QV_INDICATOR_LOOKUP
#define QV_INDICATOR_CHECK(name)                           \
  if (name##_symbol == nullptr) {                          \
    failure = std::string(kSoname) + " has no " #name;     \
    return;                                                \
  }
    QV_INDICATOR_FUNCTIONS(QV_INDICATOR_CHECK)
#undef QV_INDICATOR_CHECK
#define QV_INDICATOR_SET(name) name = reinterpret_cast<decltype(name)>(name##_symbol);
    QV_INDICATOR_FUNCTIONS(QV_INDICATOR_SET)
#undef QV_INDICATOR_SET
  });
  return failure;
}

}  // namespace quorvane
