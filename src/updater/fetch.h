#pragma once
// Fetching one file over HTTPS into memory with libcurl: HTTPS only, also
// after a redirect; the peer's certificate and host name verified against
// the trusted certificates; connect, stall and overall timeouts; a size
// cap; no progress reports.
//
// Any thread; each call has its own connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/error.h"
#include "util/result.h"

namespace quorvane::updater {

struct FetchOptions {
  // PEM certificates of the authorities trusted for the server; empty: the
  // system's store.
  std::string trusted_certificates;
  std::size_t max_bytes = 0;
  std::chrono::seconds connect_timeout{30};
  // The transfer fails when less than one byte a second arrives for this
  // long.
  std::chrono::seconds stall_timeout{60};
  std::chrono::seconds total_timeout{3600};
};

struct Fetched {
  long status = 0;  // the HTTP status of the final answer
  std::vector<std::uint8_t> body;
};

// GETs `url`. A status of 400 or above, a body over the cap, a broken
// connection, a body cut short, a refused certificate or a redirect to an
// address that is not https:// each fail with a text that starts with
// `what` ("update check failed") and says why.
UpdaterResult<Fetched> fetch_https(const std::string& url, const FetchOptions& options,
                                         std::string_view what);

// Whether `url` parses as an absolute https:// address; the error is the
// parser's text.
UpdaterResult<void> check_https_url(const std::string& url);

}  // namespace quorvane::updater
