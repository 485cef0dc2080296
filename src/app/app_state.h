#pragma once
// The managed state of the back end: the one database connection behind a
// mutex, and the PIN-lock flag.
//
// The database mutex carries a poisoned mark. A holder whose work ends by an
// exception while it holds the mutex marks it poisoned on the way out; the
// mark is never cleared, so from then on every attempt to take the mutex is
// answered with "database lock poisoned" (and the mutex is free again at
// once). This is the only way the mark is set.
//
// Threading: any thread may take the mutex; it is an ordinary blocking
// mutex, so a caller waits on its own thread while another holds it. It
// records its holder, so a thread asking for it a second time is refused
// rather than left waiting on itself. No code takes it while holding
// another lock of the program (the lock order starts with it). `locked` is read with one atomic load, without the mutex.

#include <array>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "db/sqlite.h"
#include "util/result.h"

namespace quorvane {

inline constexpr std::string_view kDbLockPoisoned = "database lock poisoned";
inline constexpr std::string_view kDbLockHeldByThisThread =
    "database lock already held by this thread: a second lock would wait for ever";
inline constexpr std::string_view kDbUnusable =
    "database unusable: a failed rollback left work that could not be undone; restart the program";
inline constexpr std::string_view kDbClosed = "refused: the program is closing its books";
inline constexpr std::string_view kTransactionLeftOpen =
    "refused: the command left a transaction open; its work was undone";

// Why the database mutex was not given.
struct DbLockError {
  enum class Kind : std::uint8_t {
    Poisoned,          // a holder failed fatally while holding it
    HeldByThisThread,  // the calling thread holds it already
    Unusable,          // the connection could not be brought back out of a transaction
    Closed,            // the books were closed for the end of the process
    TimedOut,          // lock_for waited its whole time
  };
  Kind kind = Kind::Poisoned;
  std::string_view text() const;
};

// Why the books were not closed for the end of the process: the mutex was
// not given (its refusal kept, so that books an earlier close already shut
// are told apart), or the log was not emptied.
class CloseError {
 public:
  enum class Kind : std::uint8_t { Lock, Checkpoint };

  static CloseError lock(DbLockError e) { return CloseError(Kind::Lock, std::string(e.text()), e.kind); }
  static CloseError checkpoint(std::string text) { return CloseError(Kind::Checkpoint, std::move(text), {}); }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // Whether an earlier close had shut the books already.
  bool already_closed() const { return kind_ == Kind::Lock && lock_kind_ == DbLockError::Kind::Closed; }

 private:
  CloseError(Kind kind, std::string text, DbLockError::Kind lock_kind)
      : kind_(kind), text_(std::move(text)), lock_kind_(lock_kind) {}

  Kind kind_;
  std::string text_;
  DbLockError::Kind lock_kind_;  // Kind::Lock only
};

class DbMutex;

// The held database mutex. Gives the connection while it lives; releases
// the mutex when destroyed, poisoning it when that happens while an
// exception thrown after the guard was taken unwinds the stack.
//
// A holder never leaves a transaction open behind it: a guard that finds
// one on release rolls it back, and when that fails closes the connection
// (which drops the unfinished work) and opens the file again; when even
// that fails the database is marked unusable. Either way the calling
// thread's transaction_left_open() turns true.
class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  DbGuard& operator=(const DbGuard&) = delete;
  ~DbGuard();

  Connection& connection() const;

 private:
  friend class DbMutex;
  explicit DbGuard(DbMutex& owner);

  DbMutex* owner_;
  int exceptions_at_entry_;
};

class DbMutex {
 public:
  explicit DbMutex(Connection db) : db_(std::move(db)) {}
  DbMutex(const DbMutex&) = delete;
  DbMutex& operator=(const DbMutex&) = delete;

  // Waits for the mutex. A poisoned or unusable mutex is released again at
  // once and answers why; a thread that holds it already is answered at
  // once instead of waiting on itself.
  Result<DbGuard, DbLockError> lock();
  // The same, waiting at most `wait` for a holder to let go.
  Result<DbGuard, DbLockError> lock_for(std::chrono::milliseconds wait);

  // Checkpoints the write-ahead log into the main file, emptying the log,
  // and closes the connection, so that the file alone holds every change;
  // from then on every lock is refused with kDbClosed. Takes the mutex,
  // waiting at most `wait`; answers why the books were not closed (the
  // mutex not given, or the checkpoint's failure: the connection is
  // closed all the same, and SQLite keeps the log for the next open).
  Result<void, CloseError> close_for_exit(std::chrono::milliseconds wait);

  // Whether another thread is waiting for the mutex now: a holder doing
  // long work of its own accord (the start's moves) lets it go early then.
  bool others_waiting() const { return waiting_.load(std::memory_order_relaxed) > 0; }

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  bool unusable() const { return unusable_.load(std::memory_order_acquire); }

 private:
  friend class DbGuard;
  // Brings the connection out of a transaction a holder left open.
  void settle() noexcept;

  Result<DbGuard, DbLockError> after_lock();

  std::timed_mutex mutex_;
  // The thread holding mutex_, or none; only that thread stores its own id.
  std::atomic<std::thread::id> owner_{};
  Connection db_;
  std::atomic<bool> poisoned_{false};
  std::atomic<bool> unusable_{false};
  std::atomic<bool> closed_{false};
  std::atomic<int> waiting_{0};  // threads inside lock() or lock_for() before the mutex is theirs
};

// The text a command answers when the database mutex is refused; the mutex
// has already been released by DbMutex::lock.
inline std::string_view db_lock_poisoned_error(const DbLockError& e) { return e.text(); }

// Clears the calling thread's mark of a transaction left open (call before
// a command's body), or reads and clears it (after): true when a guard
// released on this thread since found a transaction open.
bool take_transaction_left_open() noexcept;

// A file as a command read it, enough for a later command to tell whether
// the same path still holds what that reading found without reading it
// whole again: its size and modification time, and a digest of the part the
// reading relied on.
struct FileMark {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::array<std::uint8_t, 32> digest{};

  bool operator==(const FileMark&) const = default;
};

// The pack file the last inspection read. The page applies the plan it
// was shown; an apply that found another file under the same path would
// carry out a plan nobody saw. Its own mutex: the inspection stores it
// and the apply reads it before either takes the database lock.
class InspectedPack {
 public:
  void remember(FileMark mark) {
    const std::scoped_lock hold(mutex_);
    mark_ = std::move(mark);
  }
  // The mark of `path`'s inspection, if it is the last one made.
  std::optional<FileMark> of(std::string_view path) const {
    const std::scoped_lock hold(mutex_);
    if (!mark_ || mark_->path != path) return std::nullopt;
    return mark_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<FileMark> mark_;
};

struct AppState {
  explicit AppState(Connection db, bool start_locked, std::optional<std::string> read_only_refusal = std::nullopt)
      : db(std::move(db)), locked(start_locked), read_only_refusal(std::move(read_only_refusal)) {}

  DbMutex db;
  // Set at start-up when a PIN is stored; only the unlock commands clear it.
  std::atomic<bool> locked;
  // Set at start-up when the books were opened read-only (their disk full
  // or read-only): what every command that writes them answers. Constant.
  const std::optional<std::string> read_only_refusal;
  InspectedPack inspected_pack;
};

}  // namespace quorvane
