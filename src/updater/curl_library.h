#pragma once
// libcurl, loaded when the first update address is checked or fetched rather
// than when the program starts: with the TLS, SSH, LDAP and RTMP libraries it
// needs it is a dozen libraries to map and relocate before the window could
// open, for a check that comes later if at all.
//
// Include after <curl/curl.h>, in updater/ sources only. Each function below
// is a pointer of the same name and type in namespace quorvane::updater,
// which hides the library's own declaration for code inside the namespace
// (curl's type-checking macros expand to calls that find them too); the
// library itself is not linked, so a call that escapes the namespace fails to
// link. The pointers are null until load_curl_library() has succeeded.

#include <curl/curl.h>

#include <optional>
#include <string>

#define QV_CURL_FUNCTIONS(X)                                                                                \
  X(curl_global_init) X(curl_free) X(curl_url) X(curl_url_set) X(curl_url_get) X(curl_url_strerror)           \
  X(curl_url_cleanup) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo)          \
  X(curl_easy_strerror) X(curl_easy_cleanup)

namespace quorvane::updater {

#define QV_CURL_POINTER(name) inline decltype(&::name) name = nullptr;
QV_CURL_FUNCTIONS(QV_CURL_POINTER)
#undef QV_CURL_POINTER

// Loads libcurl by its library name through the system's own search (never a
// path) and sets every pointer above; once per process, safe from any thread.
// Nothing when it worked, the reason otherwise (the pointers then stay null).
[[nodiscard]] const std::optional<std::string>& load_curl_library();

}  // namespace quorvane::updater
