/*
 * Expands one macro list twice, first into the names to look up and then into assignments, so each
 * pointer gets the symbol of its own name.
 */
#include "image/vips_library.h"

#include <array>
#include <cstddef>
#include <mutex>

#include "util/shared_library.h"

namespace quorvane {

namespace {

// The library name of the ABI the headers describe: libtool numbers it
// current minus age.
std::string vips_soname() {
  // Current 59 and age 17, say, give libvips.so.42.
  return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
}

}  // namespace

const std::optional<std::string>& load_vips_library() {
  static std::once_flag once;
  // Outlives the call: a failed load is not retried, and later callers get the same reason.
  static std::optional<std::string> failure;
  std::call_once(once, [] {
#define QV_VIPS_NAME(name) #name,
    static constexpr const char* kNames[] = {QV_VIPS_FUNCTIONS(QV_VIPS_NAME)};
#undef QV_VIPS_NAME
    std::array<void*, std::size(kNames)> symbols{};
    failure = load_shared_library(vips_soname().c_str(), kNames, symbols);
    if (failure) return;
    // Follows the order of kNames; assigning only after the failure check keeps the pointers all
    // null or all set.
    std::size_t at = 0;
#define QV_VIPS_SET(name) name = reinterpret_cast<decltype(name)>(symbols[at++]);
    QV_VIPS_FUNCTIONS(QV_VIPS_SET)
#undef QV_VIPS_SET
  });
  return failure;
}

}  // namespace quorvane
