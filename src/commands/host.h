#pragma once
// A host of the command layer without a window: it opens the data folder
// the way start-up does and answers commands through the dispatcher and its
// frame. The window's bridge, the self-test, the test tool and the tests
// all call commands through it.
//
// Start-up, in this order, the first failure ending it with nothing undone
// (a folder or database file already created stays):
//   1. create the data folder with any missing parents (a new folder is
//      made private to the user);
//   2. open or create "quorvane.sqlite3" in it, set its pragmas and migrate;
//      a file a newer build wrote is refused first, with nothing written.
//      When the folder takes no writes (its disk full or read-only) the
//      books open read-only instead, the cause said in one line of the log,
//      and every command that writes them answers one refusal naming it;
//      otherwise the folder (0700) and the database files (0600) are made
//      owner-only where they are more open, each change logged; a change
//      that fails is logged and the start goes on;
//   3. compact the file once after its migrations, when they left more
//      than a tenth of its pages free and the disk holds the copy
//      (db/compaction.h); a disk without room, or a failure, is one line of
//      the log and a retry at the next start;
//   4. start locked when the setting `pin_hash` has a row, whatever its
//      value;
//   5. apply the setting `ui_language` (none when absent) to the native
//      texts;
//   6. manage the AppState: the connection behind the database mutex, and
//      the lock flag;
//   7. find the files a crash or a failed move left to be put in place in
//      the documents folder (pdfstore/start_moves.h), without moving any;
//      then remove the hidden partial files of exports and saved copies
//      that a kill cut short (commands/partial_writes.h); none of this
//      while the books are read-only, which cannot record what the files
//      become;
//   8. make the typesetting world the commands share (its helper starts on
//      the first compile, or earlier through warm_engine());
//   9. once open, finish what step 7 found on a thread of its own, a share
//      at a time under the database mutex (ended early when a command waits
//      for it), while commands run between the shares: the window shows and
//      answers first. A command that needs one
//      of those files finishes its document's move itself first. When this
//      takes longer than HostOptions::start_moves_note_after, one line of
//      the log says so, and the page hears kStartMovesEvent with
//      {"done", "total"} at most four times a second and once at the end.
//      What cannot be done now waits for the next start.
//
// The host owns the environment every command works in: the file system
// and the clock (the machine's unless the options hand in others), handed
// down through the command context and, for time stamps, the connection.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/page_events.h"
#include "app/runtime.h"
#include "pdfstore/start_moves.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/opener.h"
#include "platform/system_locale.h"
#include "util/result.h"

namespace quorvane {

struct HostOptions {
  // The application-data folder holding "quorvane.sqlite3".
  std::filesystem::path data_dir;
  // The root under which the documents folder lives.
  std::filesystem::path docs_root;
  // Where the system's interface locale comes from; the platform's when
  // null. Must outlive the host.
  const platform::SystemLocale* system_locale = nullptr;
  // The desktop's opener; the system's when null. Must outlive the host.
  platform::Opener* opener = nullptr;
  RuntimeOptions runtime = {};
  // The commands; the program's table when null. Must outlive the host.
  const CommandTable* commands = nullptr;
  // Who confirms the user for the biometric unlock; the platform's when
  // null. Must outlive the host.
  const platform::UserVerifier* user_verifier = nullptr;
  // The file system and the clock every command and every stored time
  // stamp use; the machine's when null. Must outlive the host.
  platform::Files* files = nullptr;
  const platform::Clock* clock = nullptr;
  // Where start-up and closing write their notes (a read-only start, a
  // tightened file mode); standard error when null. Must outlive the host.
  std::ostream* log = nullptr;
  // Where commands send events to the page (CommandEnv::emit); none when
  // null. Must outlive the host.
  std::function<void(std::string_view event, std::string payload_json)> emit = nullptr;
  // How long the files left to be put in place at start may take before
  // the log and the page are told how far it has got.
  std::chrono::milliseconds start_moves_note_after{1000};
};

// Why start-up failed: the operating system's message for the folder, or
// the storage error's text for the database.
struct HostError {
  std::string message;
  // A refusal to open the data folder (a newer build's database, books that
  // cannot even be read), said as it stands rather than as a failure.
  bool refusal = false;
  const std::string& text() const { return message; }
};

class Host {
 public:
  static Result<std::unique_ptr<Host>, HostError> open(HostOptions options);

  // Waits until every call made so far has been answered, then closes the
  // books (close_books).
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Calls `name` with the arguments as JSON text; `reply` receives the one
  // answer (see Reply for the thread). Text that is not JSON reaches the
  // command as a payload without arguments: a command that reads one
  // answers the invalid-argument text. Any thread but the runtime's.
  void invoke(std::string name, std::string_view args_json, Reply reply);
  void invoke(std::string name, json::Value args, Reply reply);

  // The same, waiting for the answer. Not from a thread of the runtime.
  Answer invoke_blocking(std::string name, std::string_view args_json);
  Answer invoke_blocking(std::string name, json::Value args);

  // Closes the books for the end of the process: waits at most
  // kCloseWait for a command that holds the database, empties the
  // write-ahead log into the main file and closes the connection, so the
  // file alone holds everything. What could not be done is logged, never
  // waited for longer. Later commands are refused. Not from a thread of the
  // runtime.
  void close_books();
  static constexpr std::chrono::milliseconds kCloseWait{5000};

  AppState& state() { return *state_; }
  platform::Files& files() const { return *files_; }
  const platform::Clock& clock() const { return *clock_; }
  const Dispatcher& dispatcher() const { return *dispatcher_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& docs_root() const { return docs_root_; }
  TypesettingWorld& world() { return *world_; }
  // Starts the typesetting helper and warms its engine on a thread of its
  // own, so that the first issue or preview does not wait for either. The
  // window asks once the page has painted; the test tool once the host is
  // open. Returns at once.
  void warm_engine();
  // Waits until what step 9 of start-up finishes is done (or was stopped
  // by close_books), and answers what it did. Not from a thread of the
  // runtime.
  const PdfRecovery& wait_for_start_moves();
  // Why the books are open read-only (their disk is full or read-only),
  // or nothing when they take writes.
  const std::optional<std::string>& read_only_cause() const { return read_only_cause_; }

  // The database file's name inside the data folder.
  static constexpr std::string_view kDatabaseFileName = "quorvane.sqlite3";

 private:
  Host(HostOptions options, Connection db, bool locked, std::optional<std::string> read_only_refusal,
       std::shared_ptr<TypesettingWorld> world, std::shared_ptr<StartPdfMoves> start_moves);
  Answer wait_for(std::string name, Payload args);
  // Step 9 of start-up, on mover_.
  void finish_start_moves();
  void stop_start_moves();

  std::filesystem::path data_dir_;
  std::filesystem::path docs_root_;
  std::shared_ptr<TypesettingWorld> world_;
  platform::Files* files_;
  const platform::Clock* clock_;
  std::ostream* log_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::optional<std::string> read_only_cause_;
  std::function<void(std::string_view event, std::string payload_json)> emit_;
  std::chrono::milliseconds start_moves_note_after_;
  // Shared with the commands (CommandEnv::pdf_moves); used under the
  // database mutex.
  std::shared_ptr<StartPdfMoves> start_moves_;
  std::atomic<bool> stop_moves_{false};
  std::mutex mover_mu_;  // guards mover_'s start and join
  std::thread mover_;
};

}  // namespace quorvane
