#include "image/vips_library.h"

#include <dlfcn.h>

#include <mutex>

namespace quorvane {

namespace {

// The library name of the ABI the headers describe: libtool numbers it
// current minus age.
std::string vips_soname() {
  return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
}

}  // namespace

const std::optional<std::string>& load_vips_library() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    const std::string soname = vips_soname();
    // Never unloaded: its types stay registered with GObject for the
    // process's life.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = soname + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return;
    }
    // Every symbol is looked up before any pointer is set, so a library
    // missing one leaves all of them null rather than some.
#define QV_VIPS_LOOKUP(name) void* const name##_symbol = ::dlsym(handle, #name);
    QV_VIPS_FUNCTIONS(QV_VIPS_LOOKUP)
#undef QV_VIPS_LOOKUP
#define QV_VIPS_CHECK(name)                                          \
  if (name##_symbol == nullptr) {                                    \
    failure = soname + " has no " #name;                             \
    return;                                                          \
  }
    QV_VIPS_FUNCTIONS(QV_VIPS_CHECK)
#undef QV_VIPS_CHECK
#define QV_VIPS_SET(name) name = reinterpret_cast<decltype(name)>(name##_symbol);
    QV_VIPS_FUNCTIONS(QV_VIPS_SET)
#undef QV_VIPS_SET
  });
  return failure;
}

}  // namespace quorvane
