/*
 * Resolves the libcurl functions named in one macro list, once per process, and keeps the outcome
 * so that every later caller gets the same answer.
 */
#include "updater/curl_library.h"

#include <array>
#include <cstddef>
#include <mutex>

#include "util/shared_library.h"

namespace quorvane::updater {

const std::optional<std::string>& load_curl_library() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    // libcurl's library name has been the same since its version 7.16.
#define QV_CURL_NAME(name) #name,
    static constexpr const char* kNames[] = {QV_CURL_FUNCTIONS(QV_CURL_NAME)};
#undef QV_CURL_NAME
    std::array<void*, std::size(kNames)> symbols{};
    failure = load_shared_library("libcurl.so.4", kNames, symbols);
    if (failure) return;
    // Names and assignments expand from the same list, so each symbol lands in the pointer of its
    // own name.
    std::size_t at = 0;
#define QV_CURL_SET(name) name = reinterpret_cast<decltype(name)>(symbols[at++]);
    QV_CURL_FUNCTIONS(QV_CURL_SET)
#undef QV_CURL_SET
  });
  return failure;
}

}  // namespace quorvane::updater
