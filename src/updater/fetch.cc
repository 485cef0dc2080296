/*
 * Checks an address with libcurl's URL parser and downloads one over HTTPS into a byte vector.
 * Both entry points pass through curl_ready() first, because the libcurl calls go through pointers
 * that are null until loading has succeeded. A fetch gives libcurl a Sink on its own stack, which
 * write_body fills piece by piece, and turns the result code into a text once the transfer has
 * ended.
 */
#include "updater/fetch.h"

#include "updater/curl_library.h"

#include <memory>

#include "util/version.h"

namespace quorvane::updater {
namespace {

// The order of the && matters: curl_global_init is itself a loaded pointer. A failure is kept too,
// so it is not retried in this process.
bool curl_ready() {
  static const bool ready = !load_curl_library() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  std::vector<std::uint8_t>* body = nullptr;
  std::size_t max_bytes = 0;
  bool over_cap = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // The body never exceeds max_bytes, so this subtraction cannot wrap, while adding n to the size
  // could. With a cap of 100 and 90 bytes held, a piece of 10 is taken and one of 11 refused.
  if (n > sink->max_bytes - sink->body->size()) {
    sink->over_cap = true;
    return 0;  // makes libcurl end the transfer with a write error
  }
  sink->body->insert(sink->body->end(), reinterpret_cast<const std::uint8_t*>(data),
                     reinterpret_cast<const std::uint8_t*>(data) + n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

UpdaterResult<void> check_https_url(const std::string& url) {
  if (!curl_ready()) return unexpected(std::string("the network library could not start"));
  CURLU* h = curl_url();
  if (h == nullptr) return unexpected(std::string("out of memory"));
  std::string error;
  // With no flags set the parser guesses no scheme, so a bare host name is an error here.
  const CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    error = std::string("invalid update address \"") + url + "\": " + curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    // The return code is tested first, so a scheme that is still null is never read; curl_free
    // accepts null.
    if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || std::string_view(scheme) != "https") {
      error = "invalid update address \"" + url + "\": only https:// addresses are used";
    }
    curl_free(scheme);
  }
  curl_url_cleanup(h);
  if (!error.empty()) return unexpected(std::move(error));
  return {};
}

UpdaterResult<Fetched> fetch_https(const std::string& url, const FetchOptions& options,
                                         std::string_view what) {
  const std::string prefix = std::string(what) + ": ";
  if (!curl_ready()) return unexpected(prefix + "the network library could not start");
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return unexpected(prefix + "the network library could not start");
  CURL* c = easy.get();

  Fetched out;
  Sink sink{&out.body, options.max_bytes, false};
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string agent = "quorvane/" + std::string(kAppVersion);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.trusted_certificates.empty()) {
    // The blob's data pointer is not const, hence the cast. CURL_BLOB_COPY makes libcurl take its
    // own copy, since blob is gone before the transfer starts.
    curl_blob blob{const_cast<char*>(options.trusted_certificates.data()), options.trusted_certificates.size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    // Only the given authorities: the system's bundle and folder are off.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  // curl_easy_setopt is variadic and converts nothing, so each number must be passed in the exact
  // type its option reads.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
  // Stops early when the server announces too large a size; write_body covers the answers that
  // announce none. A cap of 0 means no limit to libcurl, but write_body still refuses the first
  // byte.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
  // Without this libcurl may use signals for timeouts, which does not suit calls from several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Otherwise the page sent with a 404 would come back as a successful body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // A refusal by write_body reaches this point as a plain write error; the flag tells it apart
    // from other failures.
    if (sink.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
      return unexpected(prefix + "the file at " + url + " is larger than " + std::to_string(options.max_bytes) +
                        " bytes");
    }
    if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
      return unexpected(prefix + "only https:// addresses are followed (" +
                        (error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(rc)) + ")");
    }
    return unexpected(prefix + (error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  return out;
}

}  // namespace quorvane::updater
