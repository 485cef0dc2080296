// quorvane-window-test: the desktop shell as the window tests drive it. It
// is the real shell with two differences, never shipped: WebKitWebDriver may
// automate its web view, and a hook socket named by $QV_TEST_HOOKS does what
// a test cannot do through the page (a tray item has no page, and no
// indicator host runs under Xvfb). The desktop's opener is the recording
// fake, so no viewer or file manager is ever started.
//
// Hooks: one JSON request per connection, one JSON line answered:
//   {"hook":"state"}                         {"visible":true,"tray":false}
//   {"hook":"pid"}                           {"pid":1234}: the program's process id
//   {"hook":"tray","id":"tray-open"}         {"ok":true} or {"ok":false,"error":...}
//   {"hook":"app-command","id":"register"}   {"ok":true}
//   {"hook":"drop","paths":[...],"x":1,"y":2}  {"ok":true}
//   {"hook":"screenshot","path":"/tmp/x.png"}  {"ok":true}
//   {"hook":"key","key":"equal","ctrl":true}  {"ok":true}: a key press (a GDK
//       key name) through the window, as the keyboard gives it
//   {"hook":"close"}                         {"ok":true}: the title bar's close
//   {"hook":"roundtrip","count":200}         {"ms":12.5}: that many calls of
//       currency_digits from the page, one after another, timed in the page
//   {"hook":"marks"}                         {"origin":1.7e12,"marks":{"qv-script-start":80.1,...},
//                                             "navigation":{"responseEnd":12.5,"domContentLoaded":95.2}}:
//       the page's performance marks, the skeleton's load times and the
//       wall-clock time they count from
//   {"hook":"marks","until":"qv-first-route"}  the same, answered once the
//       page has loaded and set that mark
//
// The socket appears at its name already listening (it is bound under
// another name and renamed), so a test can connect as soon as it sees the
// name, without asking again and again.
//
// With $QV_TEST_QUIT_WHEN_LOADED set, the program prints "loaded {ms}" (GLib's
// wall clock in milliseconds) when the page has loaded and "painted {ms}"
// once the page answers that a frame was painted after it, as the bare window
// of the start-up benchmark does at the same points, and then ends.

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/recording_opener.h"
#include "fileopen/opened_files.h"
#include "json/json.h"
#include "shell/shell.h"

namespace quorvane {
namespace {

std::string answer(const Result<void, std::string>& r) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("ok");
  w.boolean(static_cast<bool>(r));
  if (!r) {
    w.key("error");
    w.string(r.error());
  }
  w.end_object();
  return out;
}

std::string window_answer(const WindowResult& r) {
  if (!r) return answer(unexpected(r.error().text()));
  return answer(Result<void, std::string>{});
}

void write_reply(int conn, const std::string& reply) {
  const std::string line = reply + "\n";
  (void)!::write(conn, line.data(), line.size());
  ::close(conn);
}

std::string run_hook(DesktopShell& shell, std::string_view line);

// Work that waits for the page's first load, run when it has loaded (at once
// after that). Main thread only.
struct PageLoad {
  bool loaded = false;
  std::vector<std::function<void()>> waiting;
};
PageLoad& page_load() {
  static PageLoad state;
  return state;
}

void after_page_load(std::function<void()> work) {
  if (page_load().loaded) {
    work();
    return;
  }
  page_load().waiting.push_back(std::move(work));
}

void page_loaded() {
  page_load().loaded = true;
  for (auto& work : std::exchange(page_load().waiting, {})) work();
}

// A page body that waits until the mark `name` is set.
std::string wait_for_mark(const std::string& name) {
  std::string quoted;
  json::Writer w(quoted);
  w.string(name);
  return "const name = " + quoted + ";"
         "const seen = () => performance.getEntriesByName(name, 'mark').length > 0;"
         "if (!seen()) await new Promise((resolve) => {"
         "  const observer = new PerformanceObserver(() => { if (seen()) { observer.disconnect(); resolve(); } });"
         "  observer.observe({ type: 'mark' });"
         "  if (seen()) { observer.disconnect(); resolve(); }"
         "});";
}

// The hooks answered later, when the page has done its part; the others at
// once.
void start_hook(DesktopShell& shell, std::string_view line, int conn) {
  auto req = json::parse_value(line);
  const json::Value* hook = req && req->is_object() ? req->find("hook") : nullptr;
  if (hook != nullptr && hook->is_string() && hook->as_string() == "roundtrip") {
    const json::Value* count = req->find("count");
    const long n = count != nullptr && count->is_number() ? static_cast<long>(count->as_number().as_double()) : 1;
    const std::string body =
        "const h = globalThis.webkit.messageHandlers.quorvane; const t0 = performance.now();"
        "for (let i = 0; i < " + std::to_string(n) +
        "; i++) await h.postMessage({ cmd: 'currency_digits', args: { code: 'EUR' } });"
        "return { ms: performance.now() - t0 };";
    shell.run_in_page(body, [conn](Result<std::string, WindowError> r) {
      write_reply(conn, r ? *r : answer(unexpected(r.error().text())));
    });
    return;
  }
  if (hook != nullptr && hook->is_string() && hook->as_string() == "marks") {
    const json::Value* until = req->find("until");
    const std::string wait = until != nullptr && until->is_string() ? wait_for_mark(until->as_string()) : "";
    const std::string body = wait +
        "const marks = {};"
        "for (const m of performance.getEntriesByType('mark')) marks[m.name] = m.startTime;"
        "const nav = performance.getEntriesByType('navigation')[0];"
        "const navigation = nav ? { responseEnd: nav.responseEnd, domContentLoaded: nav.domContentLoadedEventEnd } : {};"
        "return { origin: performance.timeOrigin, marks, navigation };";
    auto run = [&shell, body, conn]() {
      shell.run_in_page(body, [conn](Result<std::string, WindowError> r) {
        write_reply(conn, r ? *r : answer(unexpected(r.error().text())));
      });
    };
    // A mark waited for is waited for in the loaded page, not in the blank
    // one before it.
    if (until != nullptr) after_page_load(run);
    else run();
    return;
  }
  write_reply(conn, run_hook(shell, line));
}

std::string run_hook(DesktopShell& shell, std::string_view line) {
  auto req = json::parse_value(line);
  if (!req || !req->is_object()) return answer(unexpected(std::string("bad hook request")));
  const json::Value* hook = req->find("hook");
  const json::Value* id = req->find("id");
  const std::string name = hook != nullptr && hook->is_string() ? hook->as_string() : "";
  if (name == "state") {
    return std::string("{\"visible\":") + (shell.window_visible() ? "true" : "false") +
           ",\"tray\":" + (shell.has_tray() ? "true" : "false") + "}";
  }
  if (name == "pid") return "{\"pid\":" + std::to_string(::getpid()) + "}";
  if (name == "tray" && id != nullptr && id->is_string()) return window_answer(shell.activate_tray_item(id->as_string()));
  if (name == "app-command" && id != nullptr && id->is_string()) {
    shell.on_app_menu_event(id->as_string());
    return answer({});
  }
  if (name == "drop") {
    std::vector<std::string> paths;
    if (const json::Value* p = req->find("paths"); p != nullptr && p->is_array()) {
      for (const auto& v : p->items()) {
        if (v.is_string()) paths.push_back(v.as_string());
      }
    }
    const auto num = [&](const char* k) {
      const json::Value* v = req->find(k);
      return v != nullptr && v->is_number() ? v->as_number().as_double() : 0.0;
    };
    shell.deliver_drop(paths, num("x"), num("y"));
    return answer({});
  }
  if (name == "close") {
    shell.request_close();
    return answer({});
  }
  if (name == "key") {
    const json::Value* key = req->find("key");
    const json::Value* ctrl = req->find("ctrl");
    if (key == nullptr || !key->is_string()) return answer(unexpected(std::string("no key")));
    return window_answer(shell.press_key(key->as_string(), ctrl != nullptr && ctrl->is_bool() && ctrl->as_bool()));
  }
  if (name == "screenshot") {
    const json::Value* path = req->find("path");
    if (path == nullptr || !path->is_string()) return answer(unexpected(std::string("no path")));
    return window_answer(shell.save_screenshot(path->as_string()));
  }
  return answer(unexpected("unknown hook " + name));
}

void serve_hooks(DesktopShell& shell, const char* path) {
  const std::string bound = std::string(path) + ".new";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (bound.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "quorvane-window-test: the hook socket path is too long: %s\n", path);
    std::exit(3);
  }
  std::memcpy(addr.sun_path, bound.c_str(), bound.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(bound.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
      ::rename(bound.c_str(), path) != 0) {
    std::fprintf(stderr, "quorvane-window-test: cannot listen on %s\n", path);
    std::exit(3);
  }
  g_unix_fd_add(fd, G_IO_IN, +[](gint listen_fd, GIOCondition, gpointer s) -> gboolean {
    const int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return G_SOURCE_CONTINUE;
    // The test writes its request at once and waits; reading it whole on
    // the main thread keeps every hook in order with the window's work.
    timeval tv{2, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string line;
    char c;
    while (::read(conn, &c, 1) == 1 && c != '\n') line.push_back(c);
    start_hook(*static_cast<DesktopShell*>(s), line, conn);
    return G_SOURCE_CONTINUE;
  }, &shell);
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using namespace quorvane;
  const char* opener_log = std::getenv("QV_TEST_OPENER_LOG");
  testing::RecordingOpener opener(opener_log != nullptr ? opener_log : "");
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(lossy_text(argv[i]));
  ShellOptions options;
  options.automation_allowed = true;
  options.opener = &opener;
  options.on_started = [](DesktopShell& shell) {
    if (const char* hooks = std::getenv("QV_TEST_HOOKS")) serve_hooks(shell, hooks);
  };
  const bool quit_when_loaded = std::getenv("QV_TEST_QUIT_WHEN_LOADED") != nullptr;
  options.on_page_loaded = [quit_when_loaded](DesktopShell& shell) {
    page_loaded();
    if (!quit_when_loaded) return;
    std::printf("loaded %.3f\n", static_cast<double>(g_get_real_time()) / 1000.0);
    std::fflush(stdout);
    // A callback of the next frame runs before it is painted; a task queued
    // from there runs after.
    shell.run_in_page("await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));",
                      [&shell](const Result<std::string, WindowError>&) {
                        std::printf("painted %.3f\n", static_cast<double>(g_get_real_time()) / 1000.0);
                        std::fflush(stdout);
                        shell.quit();
                      });
  };
  return run_app(args, options);
}
