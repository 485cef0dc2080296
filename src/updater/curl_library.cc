#include "updater/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace quorvane::updater {

const std::optional<std::string>& load_curl_library() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    // libcurl's library name has been the same since its version 7.16.
    constexpr const char* kSoname = "libcurl.so.4";
    // Never unloaded: libcurl's global state lives as long as the process.
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = std::string(kSoname) + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return;
    }
    // Every symbol is looked up before any pointer is set, so a library
    // missing one leaves all of them null rather than some.
#define QV_CURL_LOOKUP(name) void* const name##_symbol = ::dlsym(handle, #name);
    QV_CURL_FUNCTIONS(QV_CURL_LOOKUP)
#undef QV_CURL_LOOKUP
#define QV_CURL_CHECK(name)                                \
  if (name##_symbol == nullptr) {                          \
    failure = std::string(kSoname) + " has no " #name;     \
    return;                                                \
  }
    QV_CURL_FUNCTIONS(QV_CURL_CHECK)
#undef QV_CURL_CHECK
#define QV_CURL_SET(name) name = reinterpret_cast<decltype(name)>(name##_symbol);
    QV_CURL_FUNCTIONS(QV_CURL_SET)
#undef QV_CURL_SET
  });
  return failure;
}

}  // namespace quorvane::updater
