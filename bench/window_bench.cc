// The window's costs, each beside its baseline from the same run:
//
// - BM_StartToSkeleton: from process start to the page skeleton loaded in
//   the window (instance check, context, window, database, page), against a
//   bare GTK window with a WebKit view loading the same skeleton from a
//   scheme. Both end at the same point: the page's answer, after WebKit's
//   "load finished", that a frame was painted since, which each process
//   prints as "painted {ms}" (wall-clock milliseconds); what a process does
//   after it (the program closing its books, either tearing WebKit down) is
//   no part of a start.
//   Prints the start over the bare window's as `ratio` beside
//   `goal_ratio`, 1.3. CI runs one start of each.
// - BM_CommandRoundTrip: currency_digits called from the page and answered
//   back into it, against the same call in the headless host. CI runs one
//   batch of 200 calls of each.
//
// Both run the window test executable (the real shell) on a display of
// their own (Xvfb) with private folders.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/host.h"
#include "json/json.h"

extern char** environ;

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A display and private folders for every program the benchmarks start.
class Desktop {
 public:
  Desktop() {
    std::string tmpl = (fs::temp_directory_path() / "qv-window-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root_ = tmpl;
    for (const char* d : {"home", "data", "config", "cache", "runtime"}) {
      fs::create_directory(root_ / d);
      fs::permissions(root_ / d, fs::perms::owner_all, fs::perm_options::replace);
    }
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    xvfb_ = fork();
    if (xvfb_ == 0) {
      // The pipe's ends may sit anywhere (fd 3 itself when the benchmark
      // was started with a standard stream closed): lift the write end
      // above the low numbers before placing it on 3, and close the rest.
      const int high = fcntl(fds[1], F_DUPFD, 10);
      if (high < 0 || dup2(high, 3) != 3) _exit(127);
      close(high);
      if (fds[0] != 3) close(fds[0]);
      if (fds[1] != 3) close(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and its newline apart, and ends itself when the
    // newline finds the pipe closed: read up to the newline before closing.
    std::string number;
    char buf[16];
    while (number.find('\n') == std::string::npos) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || number.size() > 64) {
        std::fprintf(stderr, "window_bench: Xvfb did not start\n");
        std::abort();
      }
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    std::string display(":");
    display.append(number, 0, number.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~Desktop() {
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  pid_t xvfb_ = -1;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

pid_t start(const std::string& program, const std::vector<std::string>& env_extra,
            const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  for (const auto& e : env_extra) env_text.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), actions, nullptr, argv, envp.data()) != 0) std::abort();
  return pid;
}

// Milliseconds from the program's start to the "painted {ms}" line it
// prints: the wall clock on both sides, as the line's time is the wall
// clock (GLib's real time). The rest of its output is read to its end, so
// that a later line does not find the pipe closed, and the program must end
// well.
double run_to_painted_ms(const std::string& program, const std::vector<std::string>& env_extra) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const auto t0 = std::chrono::system_clock::now();
  const pid_t pid = start(program, env_extra, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "window_bench: %s ended with %d\n", program.c_str(), status);
    std::abort();
  }
  constexpr std::string_view kLine = "\npainted ";
  text.insert(0, 1, '\n');
  const std::size_t at = text.find(kLine);
  if (at == std::string::npos) {
    std::fprintf(stderr, "window_bench: %s printed no \"painted\" line\n", program.c_str());
    std::abort();
  }
  const double painted_ms = std::strtod(text.c_str() + at + kLine.size(), nullptr);
  const double start_ms = std::chrono::duration<double, std::milli>(t0.time_since_epoch()).count();
  return painted_ms - start_ms;
}

void BM_StartToSkeleton(benchmark::State& state) {
  desktop();
  // One start of each first, so that both find the page's files and the
  // database in the disk cache.
  run_to_painted_ms(QV_WINDOW_APP, {"QV_TEST_QUIT_WHEN_LOADED=1"});
  run_to_painted_ms(QV_BARE_WINDOW, {});
  double app = 0, bare = 0;
  for (auto _ : state) {
    app += run_to_painted_ms(QV_WINDOW_APP, {"QV_TEST_QUIT_WHEN_LOADED=1"});
    bare += run_to_painted_ms(QV_BARE_WINDOW, {});
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["app_ms"] = app / n;
  state.counters["bare_ms"] = bare / n;
  state.counters["ratio"] = app / bare;
  state.counters["goal_ratio"] = 1.3;
}
BENCHMARK(BM_StartToSkeleton)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends one hook request and reads its answer line.
std::string hook(const std::string& socket_path, const std::string& request) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return {};
  }
  const std::string line = request + "\n";
  (void)!write(fd, line.data(), line.size());
  std::string out;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') out.push_back(c);
  close(fd);
  return out;
}

void BM_CommandRoundTrip(benchmark::State& state) {
  constexpr int kCalls = 200;
  desktop();
  const std::string sock = (desktop().root() / "runtime" / "bench-hooks.sock").string();
  const pid_t app = start(QV_WINDOW_APP, {"QV_TEST_HOOKS=" + sock});
  // The page is ready once it answers a round trip.
  std::string first;
  for (int i = 0; i < 200 && (first.empty() || first.find("\"ms\"") == std::string::npos); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = hook(sock, R"({"hook":"roundtrip","count":1})");
  }
  std::string tmpl = (fs::temp_directory_path() / "qv-bench-host-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  auto host = Host::open(HostOptions{.data_dir = fs::path(tmpl) / "data", .docs_root = fs::path(tmpl) / "docs"});
  if (!host) std::abort();
  double page_ms = 0, host_ms = 0;
  for (auto _ : state) {
    auto answer = json::parse_value(hook(sock, R"({"hook":"roundtrip","count":200})"));
    const json::Value* ms = answer && answer->is_object() ? answer->find("ms") : nullptr;
    if (ms == nullptr || !ms->is_number()) {
      state.SkipWithError("the page did not answer the round trip");
      break;
    }
    page_ms += ms->as_number().as_double();
    const auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) (void)(*host)->invoke_blocking("currency_digits", R"({"code":"EUR"})");
    host_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["page_us"] = page_ms * 1000 / calls;
  state.counters["host_us"] = host_ms * 1000 / calls;
  state.counters["ratio"] = host_ms > 0 ? page_ms / host_ms : 0;
  host->reset();
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  kill(app, SIGTERM);
  waitpid(app, nullptr, 0);
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
