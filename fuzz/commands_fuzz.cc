// Feeds request lines to the command layer end to end: each line is one
// request as the test tool reads it ({"cmd": name, "args": {...}}), handed
// to the dispatcher of a host opened on a scratch database that holds the
// sample letterhead. Every call must be answered, no command may leave a
// transaction open, and the database must pass SQLite's check after the
// last line. Each input starts from the same rows (copied back from a
// template with SQLite's backup, the same language and no lock), so a
// finding replays.
//
// Left out of the table: the commands that typeset (the engine helper is
// too slow for fuzzing and has a target of its own), those that read or
// write a path the request names or hand one to the desktop, and those that
// hash a PIN (each call costs a tenth of a second by design).

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/dispatcher.h"
#include "commands/host.h"
#include "commands/table.h"
#include "db/sqlite.h"
#include "i18n/current_language.h"
#include "json/value.h"
#include "platform/clock.h"
#include "platform/opener.h"
#include "platform/system_locale.h"
#include "platform/user_verifier.h"
#include "support/fixed_locale.h"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kLeftOut[] = {
    "issue_document", "render_preview",                                             // typesetting
    "import_image",   "import_signer_image", "check_document_file", "save_pdf_as",  // a named path
    "print_pdf",      "open_pdf",            "reveal_pdf",          "share_pdf",    // the desktop
    "open_docs_folder", "choose_docs_folder",                                       // the desktop
    "set_pin",        "unlock_pin",          "forgot_pin",                          // PIN hashing
};
constexpr std::size_t kMaxLines = 16;

class NoDesktop final : public platform::Opener {
 public:
  platform::OpenerResult open_path(const fs::path&) override { return unexpected(platform::OpenError("not available")); }
  platform::OpenerResult reveal_item(const fs::path&) override { return unexpected(platform::OpenError("not available")); }
  platform::OpenerResult print_file(const fs::path&) override { return unexpected(platform::OpenError("not available")); }
  platform::OpenerResult share_file(const fs::path&, std::string_view) override {
    return unexpected(platform::OpenError("not available"));
  }
};

class NoVerifier final : public platform::UserVerifier {
 public:
  bool available() const override { return false; }
  platform::HelloOutcome request(std::string_view) const override { return platform::HelloOutcome::Failed; }
};

struct World {
  fs::path root;
  Connection template_db;
  std::unique_ptr<Host> host;
  testing::FixedLocale locale{"en-GB"};
  NoDesktop desktop;
  NoVerifier verifier;
  platform::PinnedClock clock{1'767'225'600};  // 2026-01-01
  std::unique_ptr<CommandTable> table;

  HostOptions options(const fs::path& data) {
    return HostOptions{.data_dir = data,
                       .docs_root = root / "docs",
                       .system_locale = &locale,
                       .opener = &desktop,
                       .runtime = RuntimeOptions{.worker_threads = 1, .blocking_threads = 1},
                       .commands = table.get(),
                       .user_verifier = &verifier,
                       .files = nullptr,
                       .clock = &clock};
  }
};

World* g_world = nullptr;

std::vector<CommandSpec> fuzzed_specs() {
  std::vector<CommandSpec> specs = builtin_command_specs();
  std::erase_if(specs, [](const CommandSpec& s) { return std::ranges::find(kLeftOut, s.name) != std::end(kLeftOut); });
  return specs;
}

void check_no_transaction(Host& host) {
  auto guard = host.state().db.lock();
  check(guard.has_value());
  check(!guard->connection().in_transaction());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static World world;
  std::string tmpl = (fs::temp_directory_path() / "qv-commands-fuzz-XXXXXX").string();
  check(mkdtemp(tmpl.data()) != nullptr);
  world.root = tmpl;
  world.table = std::make_unique<CommandTable>(fuzzed_specs());
  // The template: a migrated database with the sample letterhead, made once.
  {
    auto host = Host::open(world.options(world.root / "template"));
    check(host.has_value());
    check((*host)->invoke_blocking("load_sample_letterhead", "{}").ok);
  }
  auto template_db =
      Connection::open((world.root / "template" / Host::kDatabaseFileName).string(), SQLITE_OPEN_READONLY);
  check(template_db.has_value());
  world.template_db = std::move(template_db).value();
  auto host = Host::open(world.options(world.root / "run"));
  check(host.has_value());
  world.host = std::move(host).value();
  g_world = &world;
  std::atexit([] {
    g_world->host.reset();
    g_world->template_db.close();
    std::error_code ec;
    fs::remove_all(g_world->root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = *g_world;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Host& host = *w.host;
  {
    auto guard = host.state().db.lock();
    check(guard.has_value());
    sqlite3_backup* copy = sqlite3_backup_init(guard->connection().handle(), "main", w.template_db.handle(), "main");
    check(copy != nullptr);
    check(sqlite3_backup_step(copy, -1) == SQLITE_DONE);
    check(sqlite3_backup_finish(copy) == SQLITE_OK);
  }
  host.state().locked.store(false);
  apply_ui_language(std::nullopt, w.locale);

  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size() && lines < kMaxLines;) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    auto request = json::parse_value(line);
    if (!request || !request->is_object()) continue;
    const json::Value* cmd = request->find("cmd");
    if (cmd == nullptr || !cmd->is_string()) continue;
    const json::Value* args = request->find("args");
    ++lines;
    // invoke_blocking returns only once the call has been answered.
    host.invoke_blocking(cmd->as_string(), args != nullptr ? *args : json::Value(json::Value::Object{}));
    check_no_transaction(host);
  }
  {
    auto guard = host.state().db.lock();
    check(guard.has_value());
    auto stmt = guard->connection().prepare("PRAGMA quick_check");
    check(stmt.has_value());
    auto row = stmt->step();
    check(row.has_value() && *row);
    auto verdict = stmt->read_text(0);
    check(verdict.has_value() && *verdict == "ok");
  }
  return 0;
}
