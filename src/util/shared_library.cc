/*
 * Opens a shared library at run time and resolves a list of names into a private vector, copying
 * the addresses to the caller only once the whole list has been found.
 */
#include "util/shared_library.h"

#include <dlfcn.h>

#include <vector>

namespace quorvane {

std::optional<std::string> load_shared_library(const char* soname, std::span<const char* const> names,
                                               std::span<void*> symbols) {
  if (names.size() != symbols.size()) return std::string("load_shared_library: names and symbols differ in length");
  // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails this
  // call, not a later one.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return std::string(soname) + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
  }
  std::vector<void*> found(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    found[i] = ::dlsym(handle, names[i]);
    if (found[i] == nullptr) return std::string(soname) + " has no " + names[i];
  }
  for (std::size_t i = 0; i < names.size(); ++i) symbols[i] = found[i];
  return std::nullopt;
}

}  // namespace quorvane
