// Preloaded into WebKitWebDriver by the window fixture (window_fixture.mjs).
// The driver prints nothing once it accepts connections, so this tells the
// fixture: after each successful listen() it writes "listening FAMILY PORT\n"
// (ipv4, ipv6 or other, and the socket's port, 0 for one without a port) to
// the descriptor named by
// $QV_LISTEN_NOTICE_FD. The fixture then knows the driver is ready instead
// of asking it again and again.
//
// On load it takes both variables out of the environment and marks the
// descriptor close-on-exec, so that the browser the driver starts (the window
// test executable) and WebKit's processes neither load it nor hold the pipe.

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int notice_fd = -1;

__attribute__((constructor)) void take_notice_fd() {
  if (const char* named = std::getenv("QV_LISTEN_NOTICE_FD")) {
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    if (end != named && *end == '\0' && fd > 2 && fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) == 0) {
      notice_fd = static_cast<int>(fd);
    }
  }
  unsetenv("QV_LISTEN_NOTICE_FD");
  unsetenv("LD_PRELOAD");
}

struct Address {
  const char* family = "other";
  int port = 0;
};

Address address_of(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  if (address.ss_family == AF_INET) return {"ipv4", ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)};
  if (address.ss_family == AF_INET6) return {"ipv6", ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)};
  return {};
}

}  // namespace

extern "C" int listen(int fd, int backlog) {
  using Listen = int (*)(int, int);
  static const auto real = reinterpret_cast<Listen>(dlsym(RTLD_NEXT, "listen"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int result = real(fd, backlog);
  if (result == 0 && notice_fd >= 0) {
    const int saved = errno;
    char line[32];
    const Address address = address_of(fd);
    const int n = std::snprintf(line, sizeof line, "listening %s %d\n", address.family, address.port);
    if (n > 0) (void)!write(notice_fd, line, static_cast<size_t>(n));
    errno = saved;
  }
  return result;
}
