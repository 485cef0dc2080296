#include "commands/host.h"

#include <cerrno>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#include "commands/partial_writes.h"
#include "commands/table.h"
#include "db/compaction.h"
#include "db/database.h"
#include "db/list_sql.h"
#include "db/settings.h"
#include "i18n/current_language.h"
#include "pdfstore/docs_folder.h"
#include "render/world.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

HostError os_error(const std::error_code& ec) {
  return {ec.message() + " (os error " + std::to_string(ec.value()) + ")"};
}

// The line that says why the data folder takes no writes, naming it; none
// when it takes them, or when the file system cannot tell.
std::optional<std::string> unwritable_cause(platform::Files& files, const fs::path& folder) {
  auto probed = files.probe_writable(folder);
  if (probed || probed.error().code == std::errc::not_supported) return std::nullopt;
  const std::error_code& ec = probed.error().code;
  const std::string where = folder.string();
  if (platform::is_disk_full(ec)) return "the disk holding " + where + " is full";
  if (ec == std::errc::read_only_file_system) return "the disk holding " + where + " is read-only";
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    return "the folder " + where + " is read-only";
  }
  return "the disk holding " + where + " cannot be written (" + ec.message() + ")";
}

// A failure of the read-write open that the disk's state may explain, when
// the probe's small write went through but SQLite's larger ones did not.
bool disk_may_explain(const DbError& e) {
  const SqliteError* s = e.sqlite_error();
  if (s == nullptr || s->kind != SqliteError::Kind::Engine) return false;
  const int code = s->primary_code();
  return code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY || code == SQLITE_CANTOPEN;
}

// Makes the data folder and the database files owner-only where they are
// more open, saying so in the log. A change that fails is logged and the
// start goes on: the books are as safe as they were. SQLite makes the log
// and its index with the main file's mode, so they follow it from then on.
void tighten_modes(platform::Files& files, const fs::path& folder, std::ostream& log) {
  const auto tighten = [&](const fs::path& path, std::uint32_t owner_only) {
    auto st = files.stat(path);
    if (!st) {
      log << "quorvane: the mode of " << path.string() << " could not be read: " << st.error().text() << "\n";
      return;
    }
    if (!*st || ((*st)->mode & 0777 & ~owner_only) == 0) return;
    const std::uint32_t mode = (*st)->mode & 0777;
    if (auto set = files.set_mode(path, mode & owner_only); !set) {
      log << "quorvane: " << path.string() << " could not be made readable by its owner only: " << set.error().text()
          << "\n";
      return;
    }
    char was[8];
    std::snprintf(was, sizeof was, "%04o", static_cast<unsigned>(mode));
    char now[8];
    std::snprintf(now, sizeof now, "%04o", static_cast<unsigned>(mode & owner_only));
    log << "quorvane: " << path.string() << " was open to others (mode " << was << "); it is now " << now << "\n";
  };
  tighten(folder, 0700);
  const fs::path db = folder / Host::kDatabaseFileName;
  for (const fs::path& path : {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm")}) {
    tighten(path, 0600);
  }
}

// A new database file is made empty (SQLite takes an empty file as an empty
// database) and owner-only before SQLite opens it, so that it and the log
// files SQLite makes beside it are never readable by others. Where this
// fails SQLite makes the file itself, and the next start tightens it.
void make_private_database_file(platform::Files& files, const fs::path& path, std::ostream& log) {
  auto st = files.stat(path);
  if (!st || *st) return;
  if (!files.create_exclusive(path, {})) return;
  if (auto set = files.set_mode(path, 0600); !set) {
    log << "quorvane: " << path.string() << " could not be made readable by its owner only: " << set.error().text()
        << "\n";
  }
}

// Compacts the books once after their migrations (db/compaction.h), saying
// in the log what kept it from being done; the next start tries again.
void compact_after_migration(Connection& db, const fs::path& folder, std::ostream& log) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  auto outcome = compact_once_after_migration(db, ec ? 0 : space.available);
  const std::string failed = "quorvane: the books were not compacted after their migration: ";
  if (!outcome) {
    log << failed << outcome.error().text() << "; tried again at the next start\n";
    return;
  }
  if (outcome->kind != CompactionOutcome::Kind::NoRoom) return;
  log << failed << "the disk holding " << folder.string();
  if (outcome->refusal) {
    log << " filled up during the copy (" << *outcome->refusal << ")";
  } else {
    log << " has " << outcome->bytes_available << " bytes free of the " << outcome->bytes_needed
        << " the copy needs";
  }
  log << "; tried again at the next start\n";
}

// The books as start-up opens them, in this order: a database of a newer
// schema is refused before anything is written; a data folder that takes
// no writes opens them read-only, with `cause` set; otherwise the folder
// and the files are made owner-only and the books opened read-write.
Result<Connection, HostError> open_books(platform::Files& files, const fs::path& folder, const platform::Clock& clock,
                                         std::string_view list_locale, std::ostream& log,
                                         std::optional<std::string>& cause) {
  const std::string path = (folder / Host::kDatabaseFileName).string();
  const auto newer = [](const DbError& e) { return HostError{e.text(), true}; };
  cause = unwritable_cause(files, folder);
  if (!cause) {
    if (auto checked = check_database_file_schema(path); !checked) {
      if (checked.error().kind() == DbError::Kind::NewerSchema) return unexpected(newer(checked.error()));
    }
    make_private_database_file(files, path, log);
    tighten_modes(files, folder, log);
    auto db = open_database_file(path, clock, list_locale);
    if (db) return std::move(db).value();
    if (db.error().kind() == DbError::Kind::NewerSchema) return unexpected(newer(db.error()));
    if (!disk_may_explain(db.error())) return unexpected(HostError{db.error().text()});
    cause = unwritable_cause(files, folder);
    if (!cause) return unexpected(HostError{db.error().text()});
  }
  auto db = open_database_file_read_only(path, clock);
  if (db) return std::move(db).value();
  if (db.error().kind() == DbError::Kind::NewerSchema) return unexpected(newer(db.error()));
  if (database_log_holds_frames(path)) {
    return unexpected(HostError{*cause + "; the books in " + folder.string() +
                                    " cannot be opened read-only because the last session was not closed",
                                true});
  }
  return unexpected(HostError{*cause + "; the books cannot be opened read-only: " + db.error().text(), true});
}

}  // namespace

Result<std::unique_ptr<Host>, HostError> Host::open(HostOptions options) {
  if (options.files == nullptr) options.files = &platform::real_files();
  if (options.clock == nullptr) options.clock = &platform::real_clock();
  std::ostream& log = options.log != nullptr ? *options.log : std::cerr;
  platform::Files& files = *options.files;
  if (auto made = files.create_private_folder(options.data_dir); !made) {
    return unexpected(os_error(made.error().code));
  }
  const platform::SystemLocale& system =
      options.system_locale != nullptr ? *options.system_locale : platform::system_locale();
  // The records list sorts as the page's collator does, in the system's
  // locale: a list made at this start is made in it.
  const std::string list_locale = list_collation_locale_of(system.ui_locale_name());
  std::optional<std::string> read_only_cause;
  auto db = open_books(files, options.data_dir, *options.clock, list_locale, log, read_only_cause);
  if (!db) return unexpected(std::move(db).error());
  std::optional<std::string> refusal;
  if (read_only_cause) {
    log << "quorvane: " << *read_only_cause << "; the books are open read-only\n";
    refusal = "refused: the books are open read-only: " + *read_only_cause;
  } else {
    compact_after_migration(*db, options.data_dir, log);
  }
  auto pin = get_setting(*db, setting_keys::kPinHash);
  if (!pin) return unexpected(HostError{pin.error().text()});
  auto language = get_setting(*db, setting_keys::kUiLanguage);
  if (!language) return unexpected(HostError{language.error().text()});
  apply_ui_language(*language ? std::optional<std::string_view>(**language) : std::nullopt, system);
  // A list kept in another locale is ordered anew once, here. A list
  // that cannot be ordered anew now (a full disk) keeps its old locale,
  // whose order its indexes still hold, and is tried again at the next
  // start.
  (void)use_list_collation(*db, list_locale);
  // A crash during an issue or a report may have left hidden files: the
  // files of committed issues get their names, the rest go, after the
  // window shows. A documents folder that cannot be reached now is tried
  // again at the next start. Read-only books cannot record what the files
  // become: that waits for a start that can write.
  std::shared_ptr<StartPdfMoves> moves;
  if (!read_only_cause) {
    if (PdfStoreResult<fs::path> root = resolve_docs_folder(*db, options.docs_root)) {
      moves = std::make_shared<StartPdfMoves>(*db, files, *root);
    }
    // And the exports and saved copies a kill cut short, wherever they went.
    for (const std::string& failure : remove_interrupted_writes(*db, files).failures) {
      log << "quorvane: a partial file was not removed: " << failure << "\n";
    }
  }
  const bool locked = pin->has_value();
  std::shared_ptr<TypesettingWorld> world;
  try {
    world = new_typst_world();
  } catch (const TypesettingFatal& e) {
    return unexpected(HostError{e.what()});
  }
  auto host = std::unique_ptr<Host>(new Host(std::move(options), std::move(db).value(), locked, std::move(refusal),
                                             std::move(world), std::move(moves)));
  host->read_only_cause_ = std::move(read_only_cause);
  if (host->start_moves_->pending()) {
    std::lock_guard<std::mutex> lock(host->mover_mu_);
    try {
      host->mover_ = std::thread([h = host.get()] { h->finish_start_moves(); });
    } catch (const std::system_error&) {
      // No thread: the commands still finish the moves they need, and the
      // next start the rest.
    }
  }
  return host;
}

Host::Host(HostOptions options, Connection db, bool locked, std::optional<std::string> read_only_refusal,
           std::shared_ptr<TypesettingWorld> world, std::shared_ptr<StartPdfMoves> start_moves)
    : data_dir_(std::move(options.data_dir)),
      docs_root_(std::move(options.docs_root)),
      world_(std::move(world)),
      files_(options.files),
      clock_(options.clock),
      log_(options.log != nullptr ? options.log : &std::cerr),
      state_(std::make_unique<AppState>(std::move(db), locked, std::move(read_only_refusal))),
      runtime_(std::make_unique<Runtime>(options.runtime)),
      emit_(options.emit),
      start_moves_note_after_(options.start_moves_note_after),
      start_moves_(start_moves ? std::move(start_moves) : std::make_shared<StartPdfMoves>()) {
  const CommandTable& table = options.commands != nullptr ? *options.commands : builtin_commands();
  CommandEnv env{.system_locale = options.system_locale,
                 .docs_root = docs_root_,
                 .files = files_,
                 .clock = clock_,
                 .user_verifier = options.user_verifier,
                 .world = world_};
  env.emit = std::move(options.emit);
  if (start_moves_->pending()) env.pdf_moves = start_moves_;
  if (options.opener != nullptr) env.opener = options.opener;
  dispatcher_ = std::make_unique<Dispatcher>(table, *runtime_, std::move(env), state_.get());
}

Host::~Host() {
  // Every task still queued runs and answers before the dispatcher and the
  // state it uses go away.
  runtime_.reset();
  close_books();
}

void Host::close_books() {
  stop_start_moves();
  if (auto closed = state_->db.close_for_exit(kCloseWait); !closed && !closed.error().already_closed()) {
    *log_ << "quorvane: the books were not closed: " << closed.error().text() << "\n";
  }
}

void Host::warm_engine() { warm_typesetting_engine(*world_); }

void Host::finish_start_moves() {
  using Clock = std::chrono::steady_clock;
  // A share of moves at a time: long enough to cost little in locking and
  // syncing, and ended early when a command waits for the books.
  constexpr auto kShare = std::chrono::milliseconds(20);
  constexpr auto kNoteEvery = std::chrono::milliseconds(250);
  const Clock::time_point began = Clock::now();
  bool noted = false;
  Clock::time_point next_note = began + start_moves_note_after_;
  StartPdfMoves::Progress progress;
  std::size_t failures = 0;
  bool left = true;
  while (left && !stop_moves_.load(std::memory_order_acquire)) {
    {
      auto guard = state_->db.lock();
      if (!guard) break;
      left = start_moves_->run_until(guard->connection(), *files_, Clock::now() + kShare,
                                     [this] { return state_->db.others_waiting(); });
      progress = start_moves_->progress();
      failures = start_moves_->recovery().failures.size();
    }
    const Clock::time_point now = Clock::now();
    if (now >= next_note || (noted && !left)) {
      if (!noted) {
        if (start_moves_->recorded_at_start() > 0) {
          *log_ << "quorvane: putting the files of " << start_moves_->recorded_at_start()
                << " issued documents in place; the program answers meanwhile\n";
        } else {
          *log_ << "quorvane: putting the hidden files of the documents folder in order; the program answers "
                   "meanwhile\n";
        }
        noted = true;
      }
      if (emit_) {
        emit_(kStartMovesEvent, "{\"done\":" + std::to_string(progress.done) +
                                    ",\"total\":" + std::to_string(progress.total) + "}");
      }
      next_note = now + kNoteEvery;
    }
    // Lets the commands waiting for the books take them before the next
    // share (the mutex hands nothing over by itself).
    for (int i = 0; i < 100 && state_->db.others_waiting(); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::yield();
  }
  if (noted && !left) {
    *log_ << "quorvane: the files are in place (" << failures << " left for the next start)\n";
  }
}

void Host::stop_start_moves() {
  std::lock_guard<std::mutex> lock(mover_mu_);
  stop_moves_.store(true, std::memory_order_release);
  if (mover_.joinable()) mover_.join();
}

const PdfRecovery& Host::wait_for_start_moves() {
  {
    std::lock_guard<std::mutex> lock(mover_mu_);
    if (mover_.joinable()) mover_.join();
  }
  return start_moves_->recovery();
}

void Host::invoke(std::string name, std::string_view args_json, Reply reply) {
  dispatcher_->invoke(std::move(name), json::parse_value(args_json), std::move(reply));
}

void Host::invoke(std::string name, json::Value args, Reply reply) {
  dispatcher_->invoke(std::move(name), Payload(std::move(args)), std::move(reply));
}

Answer Host::wait_for(std::string name, Payload args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  dispatcher_->invoke(std::move(name), std::move(args), [promise](Answer a) { promise->set_value(std::move(a)); });
  return answer.get();
}

Answer Host::invoke_blocking(std::string name, std::string_view args_json) {
  return wait_for(std::move(name), json::parse_value(args_json));
}

Answer Host::invoke_blocking(std::string name, json::Value args) {
  return wait_for(std::move(name), Payload(std::move(args)));
}

}  // namespace quorvane
