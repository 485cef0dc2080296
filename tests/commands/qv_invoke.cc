// qv-invoke: calls commands through the headless host, one request per line.
//
//   qv-invoke --data DIR --docs DIR [--seed FILE.sql]... [--setting KEY=VALUE]...
//             [--system-locale NAME] [--today YYYY-MM-DD] [--now SECONDS]
//             [--opener-log FILE] [--opener-fail KINDS] [--mask-ids] [--engine-on-first-use]
//             [-- ARGS...]
//
// Each line of standard input is one request, {"cmd": name, "args": {...}}
// ("args" may be left out: no arguments). Blank lines and lines starting
// with "#" are skipped. Requests run one after another, each waiting for its
// answer, and each answer is printed as one line in request order:
// {"ok":true,"result":...} or {"ok":false,"error":"...","kind":"..."} (kind
// only where the answer has one, and "detail":{...} after it where the
// refusal carries data). A line that is no
// request prints {"ok":false,"error":"bad request: ..."} and the run goes on.
//
// --seed runs the SQL statements of FILE.sql on the database before the
// host opens it, for rows no command makes (a document already issued);
// --setting stores a setting in the database before the host opens it (a
// PIN hash makes the host start locked); --system-locale stands in for the
// system's interface locale name; --today pins the host's clock to that day
// (local noon), so that answers depending on today (its month included) and
// the stored time stamps stay fixed; --now pins the host's clock to that
// second (seconds since the Unix epoch; it wins over --today), so that the
// waits of the PIN lock stay fixed.
//
// Two kinds of line are no command: {"now": SECONDS} moves the pinned clock
// from there on, and {"sql": TEXT} ends the run (the host closes), runs TEXT on
// the database file and starts a new run on the same data folder, as a
// restart of the program after the file was changed by other means. Both
// answer {"ok":true,"result":null}, or the error.
// Answers write the documents root given by --docs as "$DOCS", and with
// --mask-ids every id the program made (a UUID) as "$ID1", "$ID2", ... in
// the order the ids first appear in the run's answers.
// Once its host is open (at the start and after each restart) the
// typesetting engine is started and warmed in the background, as the
// window does after its first paint; --engine-on-first-use leaves it to
// the first command that typesets (the fixtures, which mostly typeset
// nothing, run so).
// The files a start finds left to be put in place are put there while the
// requests run, as in the window (the log says so on standard error when
// it takes more than a second); the run waits for them to end before it
// ends or starts again.
// The desktop's opener is always the recording fake, so no viewer, file
// manager or printer is ever started: --opener-log appends a JSON line per
// call to FILE, and --opener-fail makes the calls of the comma-separated
// kinds (open, reveal, print) fail.
// The arguments after "--" are routed as the program routes its own
// command line (qv-invoke's own path first): the opened files among them
// wait for the first opened_files. keep_in_tray and hide_main_window answer
// as they do without a window.
// SIGTERM, SIGINT and SIGHUP end the run as the window's Quit ends the
// program: the books are closed (a command still running is waited for at
// most Host::kCloseWait) and the tool ends with status 0, the lines not
// yet read left unread.
// Exit status: 0 after the last line or such a signal, 1 when the host
// cannot start, 2 for a bad command line.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command_dates.h"
#include "commands/host.h"
#include "commands/recording_opener.h"
#include "db/database.h"
#include "db/settings.h"
#include "commands/table.h"
#include "fileopen/routing.h"
#include "json/json.h"
#include "platform/files.h"
#include "security/pin.h"
#include "shell/program_commands.h"
#include "support/fixed_locale.h"
#include "util/uuid.h"

namespace quorvane {
namespace {

struct Options {
  std::filesystem::path data;
  std::filesystem::path docs;
  std::vector<std::filesystem::path> seeds;
  std::vector<std::pair<std::string, std::string>> settings;
  std::optional<std::string> system_locale;
  std::optional<CalendarDate> today;
  std::optional<std::int64_t> now;
  std::filesystem::path opener_log;
  std::set<std::string> opener_fail;
  bool mask_ids = false;
  bool engine_on_first_use = false;
  std::vector<std::string> launch_args;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "qv-invoke: %s\nusage: qv-invoke --data DIR --docs DIR [--seed FILE.sql]... "
               "[--setting KEY=VALUE]... [--system-locale NAME] [--today YYYY-MM-DD] [--now SECONDS] "
               "[--opener-log FILE] [--opener-fail KINDS] [--mask-ids] [--engine-on-first-use] [-- ARGS...]\n",
               why);
  return 2;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path.string();
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read " + path.string();
  return std::nullopt;
}

std::optional<std::string> seed_database(const Options& o) {
  if (o.seeds.empty() && o.settings.empty()) return std::nullopt;
  // Made as the program makes it, so that its start finds nothing to
  // tighten.
  if (auto made = platform::real_files().create_private_folder(o.data); !made) return made.error().text();
  const std::filesystem::path file = o.data / Host::kDatabaseFileName;
  // An empty file is an empty database; made owner-only first, as the
  // program makes it, its log files follow its mode.
  if (const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  auto db = open_database_file(file.string());
  if (!db) return db.error().text();
  for (const auto& seed : o.seeds) {
    std::string sql;
    if (auto e = read_text_file(seed, sql)) return e;
    auto r = db->execute_batch(sql);
    if (!r) return seed.string() + ": " + r.error().message;
  }
  for (const auto& [key, value] : o.settings) {
    auto r = upsert_setting(*db, key, value);
    if (!r) return r.error().text();
  }
  return std::nullopt;
}

// The text `docs` takes inside a JSON string, without its quotes.
std::string json_text_of(const std::filesystem::path& docs) {
  std::string quoted;
  json::Writer w(quoted);
  w.string(docs.string());
  return quoted.substr(1, quoted.size() - 2);
}

// Every occurrence of the documents root in `line` written as "$DOCS", so
// that answers naming files (an issued PDF's path) do not depend on where
// the run's folder lies.
std::string with_docs_token(std::string line, const std::filesystem::path& docs) {
  const std::string root = json_text_of(docs);
  if (root.empty()) return line;
  for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at + 5)) {
    line.replace(at, root.size(), "$DOCS");
  }
  return line;
}

// Writes each UUID in `line` as "$ID{n}", numbered by first appearance
// across the run, so that answers holding new ids stay fixed.
class IdMask {
 public:
  std::string apply(std::string line) {
    constexpr std::size_t kUuidSize = 36;
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
      if (i + kUuidSize <= line.size() && looks_like_uuid(std::string_view(line).substr(i, kUuidSize))) {
        const std::string id = line.substr(i, kUuidSize);
        auto [at, added] = tokens_.emplace(id, "$ID" + std::to_string(tokens_.size() + 1));
        out += at->second;
        i += kUuidSize;
      } else {
        out += line[i++];
      }
    }
    return out;
  }

 private:
  std::map<std::string, std::string> tokens_;
};

std::string answer_line(const Answer& a) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("ok");
  w.boolean(a.ok);
  if (a.ok) {
    w.key("result");
    w.raw_value(a.text);
  } else {
    w.key("error");
    w.string(a.text);
    if (!a.kind.empty()) {
      w.key("kind");
      w.string(a.kind);
    }
    if (!a.detail.empty()) {
      w.key("detail");
      w.begin_object();
      for (const ErrorDetail& d : a.detail) {
        w.key(d.name);
        if (d.value && d.json) {
          w.raw_value(*d.value);
        } else if (d.value) {
          w.string(*d.value);
        } else {
          w.null();
        }
      }
      w.end_object();
    }
  }
  w.end_object();
  return out;
}

std::optional<std::int64_t> read_seconds(const std::string& text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
  return v;
}

// The host a signal closes, and the lock that keeps a restart and that
// close apart. Never destroyed: the thread that waits for the signals
// outlives the run.
struct SignalClose {
  std::mutex mutex;
  Host* host = nullptr;
};
SignalClose& signal_close() {
  static auto* const state = new SignalClose();
  return *state;
}

// Blocks the three signals in every thread of the process, made from here
// on, and waits for them on a thread of its own: the first closes the books
// of the host running then and ends the process.
void close_books_on_signals() {
  static sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    SignalClose& close = signal_close();
    close.mutex.lock();  // held until the end: no restart begins after
    // Each answer was flushed as it was written; one being written now is
    // cut off with the process, as the window cuts off a late command.
    if (close.host != nullptr) close.host->close_books();
    _exit(0);
  }).detach();
}

class Session {
 public:
  Session(HostOptions options, bool warm_engine) : options_(std::move(options)), warm_engine_(warm_engine) {}
  ~Session() { stop(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Why the host did not start: a refusal as its one line, a failure as
  // the program says it.
  std::optional<std::string> start() {
    std::lock_guard lock(signal_close().mutex);
    return start_locked();
  }

  bool running() const { return host_ != nullptr; }
  Host& host() { return *host_; }

  // Closes the host, runs `sql` on its database file and opens it again.
  Answer restart_with_sql(const std::string& sql) {
    wait_for_start_moves();
    std::lock_guard lock(signal_close().mutex);
    stop_locked();
    std::optional<std::string> failure;
    {
      auto db = open_database_file((options_.data_dir / Host::kDatabaseFileName).string());
      if (!db) {
        failure = db.error().text();
      } else if (auto r = db->execute_batch(sql); !r) {
        failure = r.error().message;
      }
    }
    if (auto e = start_locked()) return Answer::error("cannot start again: " + *e);
    if (failure) return Answer::error("sql: " + *failure);
    return Answer::result("null");
  }

  // Closes the host and starts a new run on the data folder `dir`, made
  // afresh when missing (the same documents root).
  Answer restart_in(const std::filesystem::path& dir) {
    wait_for_start_moves();
    std::lock_guard lock(signal_close().mutex);
    stop_locked();
    options_.data_dir = dir;
    if (auto e = start_locked()) return Answer::error("cannot start again: " + *e);
    return Answer::result("null");
  }

  // Closes the host, as the end of the run does, once the files the start
  // put in place are there.
  void stop() {
    wait_for_start_moves();
    std::lock_guard lock(signal_close().mutex);
    stop_locked();
  }

 private:
  std::optional<std::string> start_locked() {
    auto host = Host::open(options_);
    if (!host) return host.error().refusal ? host.error().text() : "Failed to setup app: " + host.error().text();
    host_ = std::move(host).value();
    signal_close().host = host_.get();
    if (warm_engine_) host_->warm_engine();
    return std::nullopt;
  }

  // Outside the signals' lock, so that a signal meanwhile still closes the
  // books at once.
  void wait_for_start_moves() {
    if (host_) (void)host_->wait_for_start_moves();
  }

  void stop_locked() {
    signal_close().host = nullptr;
    host_.reset();
  }

  HostOptions options_;
  bool warm_engine_;
  std::unique_ptr<Host> host_;
};

Answer run_line(Session& session, platform::PinnedClock* clock, std::string_view line) {
  auto request = json::parse_value(line);
  if (!request) return Answer::error("bad request: " + request.error().message);
  if (const json::Value* sql = request->find("sql")) {
    if (!sql->is_string()) return Answer::error("bad request: \"sql\" takes a text");
    return session.restart_with_sql(std::string(sql->as_string()));
  }
  if (const json::Value* data = request->find("data")) {
    if (!data->is_string() || data->as_string().empty()) return Answer::error("bad request: \"data\" takes a folder");
    return session.restart_in(std::string(data->as_string()));
  }
  if (const json::Value* now = request->find("now")) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!now->is_number() || now->as_number().kind != json::Number::Kind::PosInt || now->as_number().u > kMax) {
      return Answer::error("bad request: \"now\" takes whole seconds since the Unix epoch");
    }
    if (clock == nullptr) return Answer::error("bad request: \"now\" needs a clock pinned by --now or --today");
    clock->set(static_cast<std::int64_t>(now->as_number().u));
    return Answer::result("null");
  }
  if (!session.running()) return Answer::error("bad request: the host did not start again");
  Host& host = session.host();
  const json::Value* cmd = request->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return Answer::error("bad request: no \"cmd\" text");
  const json::Value* args = request->find("args");
  return host.invoke_blocking(cmd->as_string(), args != nullptr ? *args : json::Value(json::Value::Object{}));
}

int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      o.launch_args.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a == "--mask-ids") {
      o.mask_ids = true;
      continue;
    }
    if (a == "--engine-on-first-use") {
      o.engine_on_first_use = true;
      continue;
    }
    if (i + 1 >= argc) return usage("an option lacks its value");
    const std::string v = argv[++i];
    if (a == "--data") {
      o.data = v;
    } else if (a == "--docs") {
      o.docs = v;
    } else if (a == "--seed") {
      o.seeds.emplace_back(v);
    } else if (a == "--setting") {
      const auto eq = v.find('=');
      if (eq == std::string::npos) return usage("--setting takes KEY=VALUE");
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--system-locale") {
      o.system_locale = v;
    } else if (a == "--now") {
      o.now = read_seconds(v);
      if (!o.now) return usage("--now takes whole seconds since the Unix epoch");
    } else if (a == "--today") {
      o.today = read_iso_date(v);
      if (!o.today) return usage("--today takes a date YYYY-MM-DD");
    } else if (a == "--opener-log") {
      o.opener_log = v;
    } else if (a == "--opener-fail") {
      std::size_t start = 0;
      while (start <= v.size()) {
        const std::size_t comma = std::min(v.find(',', start), v.size());
        if (comma > start) o.opener_fail.insert(v.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      return usage("unknown option");
    }
  }
  if (o.data.empty() || o.docs.empty()) return usage("--data and --docs are required");
  close_books_on_signals();
  if (auto e = seed_database(o)) {
    std::fprintf(stderr, "qv-invoke: cannot seed the database: %s\n", e->c_str());
    return 1;
  }
  std::optional<platform::PinnedClock> clock;
  if (o.now) {
    clock.emplace(*o.now);
  } else if (o.today) {
    clock.emplace(unix_secs_on_local_day(*o.today));
  }
  std::optional<testing::FixedLocale> locale;
  if (o.system_locale) locale.emplace(*o.system_locale);
  testing::RecordingOpener opener(o.opener_log, o.opener_fail);
  HeadlessApp app;
  PendingOpens pending;
  const CommandTable table(program_command_specs(app, pending));
  Session session(HostOptions{.data_dir = o.data,
                              .docs_root = o.docs,
                              .system_locale = locale ? &*locale : nullptr,
                              .opener = &opener,
                              .commands = &table,
                              .clock = clock ? &*clock : nullptr},
                  !o.engine_on_first_use);
  if (auto e = session.start()) {
    std::fprintf(stderr, "qv-invoke: %s\n", e->c_str());
    return 1;
  }
  std::vector<std::string> launch{argv[0]};
  for (const auto& a : o.launch_args) launch.push_back(lossy_text(a));
  route_opened_files(app, pending, collect_opened_files(launch, std::cerr));
  IdMask ids;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line.front() == '#') continue;
    std::string answer = with_docs_token(answer_line(run_line(session, clock ? &*clock : nullptr, line)), o.docs);
    if (o.mask_ids) answer = ids.apply(std::move(answer));
    std::cout << answer << '\n' << std::flush;
  }
  session.stop();
  return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) { return quorvane::run(argc, argv); }
