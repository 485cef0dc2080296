#pragma once
// A small RAII layer over SQLite's C API.
//
// Values always travel as bound parameters (numbered ?1, ?2, ...), never as
// SQL text. Column reads are strict: a text read accepts only TEXT holding
// valid UTF-8, an integer read only INTEGER (within the field's range), a
// blob read only BLOB; the optional reads also accept NULL. Anything else is
// a SqliteError that names the column.
//
// Every call that reaches SQLite passes the fault seam (db/fault.h) first.
//
// Threading: a Connection is opened without SQLite's own mutex. It and its
// statements must be used by one thread at a time; the application guards
// its one connection with the database mutex.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/error.h"
#include "platform/clock.h"

namespace quorvane {

// A parameter bound as SQL NULL.
struct SqlNull {};
inline constexpr SqlNull kSqlNull{};

// A parameter bound as a BLOB (the bytes are copied at binding).
struct SqlBlob {
  std::span<const std::uint8_t> bytes;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)),
        stmt_(std::exchange(other.stmt_, nullptr)),
        column_names_(std::move(other.column_names_)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // The number of parameters the statement has (its highest ?N).
  int parameter_count() const;

  // Binds one parameter, counted from 1. Accepted values: text
  // (std::string, std::string_view, const char*), integers (bool binds 1 or
  // 0), SqlNull, SqlBlob, and std::optional of any of them (NULL when empty).
  template <class T>
  SqlResult<void> bind(int index, const T& value);

  // Binds every parameter in order from ?1. Refuses with a parameter-count
  // error, binding nothing, when the statement has another number of
  // parameters.
  template <class... A>
  SqlResult<void> bind_all(const A&... values);

  // Steps once: true with a row to read, false when the statement is done.
  SqlResult<bool> step();
  // Steps until the statement is done, discarding any rows.
  SqlResult<void> run();
  // Makes the statement ready to step again; the bindings stay.
  void reset();

  // The current row's columns, counted from 0.
  int column_count() const;
  std::string column_name(int index) const;
  ValueKind column_kind(int index) const;
  // The index of the result column called `name` (its alias, else its
  // name; exact match), or a failure naming it when the select has none.
  SqlResult<int> column_index(std::string_view name) const;
  // Reads the column called `name` into `out` with the reader below that
  // gives out's type (a flag for bool). A row read this way does not depend
  // on where its select puts each column; on failure `out` is unchanged.
  template <class T>
  SqlResult<void> read_into(std::string_view name, T& out) const {
    const SqlResult<int> index = column_index(name);
    if (!index) return unexpected(index.error());
    SqlResult<T> value = read_as<T>(*index);
    if (!value) return unexpected(value.error());
    out = std::move(*value);
    return {};
  }
  template <class T>
  SqlResult<T> read_as(int index) const {
    if constexpr (std::is_same_v<T, std::string>)
      return read_text(index);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      return read_optional_text(index);
    else if constexpr (std::is_same_v<T, bool>)
      return read_flag(index);
    else if constexpr (std::is_same_v<T, std::int64_t>)
      return read_i64(index);
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
      return read_optional_i64(index);
    else if constexpr (std::is_same_v<T, std::int32_t>)
      return read_i32(index);
    else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>)
      return read_optional_i32(index);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
      return read_u32(index);
    else {
      static_assert(std::is_same_v<T, std::optional<std::uint32_t>>, "no reader gives this type");
      return read_optional_u32(index);
    }
  }

  SqlResult<std::string> read_text(int index) const;
  SqlResult<std::optional<std::string>> read_optional_text(int index) const;
  SqlResult<std::int64_t> read_i64(int index) const;
  SqlResult<std::optional<std::int64_t>> read_optional_i64(int index) const;
  SqlResult<std::int32_t> read_i32(int index) const;
  SqlResult<std::optional<std::int32_t>> read_optional_i32(int index) const;
  SqlResult<std::uint32_t> read_u32(int index) const;
  SqlResult<std::optional<std::uint32_t>> read_optional_u32(int index) const;
  // An INTEGER column holding a flag: true when not 0.
  SqlResult<bool> read_flag(int index) const;
  SqlResult<std::vector<std::uint8_t>> read_blob(int index) const;
  SqlResult<std::optional<std::vector<std::uint8_t>>> read_optional_blob(int index) const;

  // The failure a caller reports when a column's value does not convert to
  // its field (say a JSON column that does not read): carries the index,
  // the column's storage class and the reason.
  SqliteError conversion_error(int index, std::string_view reason) const;
  // The failure a caller reports when a column holds a text that names no
  // variant of the enumeration it is read into.
  SqliteError invalid_column_type(int index) const;

 private:
  friend class Connection;
  friend class CachedStatement;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  SqlResult<void> bind_null(int index);
  SqlResult<void> bind_i64(int index, std::int64_t value);
  SqlResult<void> bind_text(int index, std::string_view value);
  SqlResult<void> bind_blob(int index, std::span<const std::uint8_t> value);
  SqlResult<void> check_rc(int rc) const;
  SqlResult<std::int64_t> read_integer_in(int index, std::int64_t lo, std::int64_t hi) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  // The result columns' names, copied at the first lookup by name: a row
  // read by name looks up each of its columns, and asking SQLite for every
  // name at each lookup made listing documents about a tenth slower. SQLite
  // prepares a statement again (a changed schema can change its columns)
  // only as a run starts, so step() forgets them there.
  mutable std::vector<std::string> column_names_;
};

namespace detail {
// One statement of a connection's cache, under its SQL text.
struct CachedSlot {
  std::string sql;
  Statement stmt;
  bool lent = false;
  std::uint64_t last_lent = 0;
};
}  // namespace detail

// A statement lent by Connection::prepare_cached, used as a Statement
// (`*cached`, `cached->step()`). While it lives nobody else is lent the same
// statement; when it ends, the statement is reset (so it holds no read
// transaction open), its bindings are cleared and it goes back to its
// connection's cache. It must end before its connection is closed or
// destroyed; moving the connection is fine.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept
      : slot_(std::exchange(other.slot_, nullptr)), own_(std::move(other.own_)) {}
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return slot_ != nullptr ? slot_->stmt : own_; }
  Statement* operator->() { return &**this; }

 private:
  friend class Connection;
  explicit CachedStatement(detail::CachedSlot* slot) : slot_(slot) {}
  explicit CachedStatement(Statement own) : own_(std::move(own)) {}

  detail::CachedSlot* slot_ = nullptr;
  // A statement of its own, when the cache could not lend one.
  Statement own_;
};

class Connection {
 public:
  // The flags the application opens its database with: read-write, create
  // when missing, URI file names, no SQLite mutex.
  static constexpr int kDefaultOpenFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

  // Opens `path` (UTF-8; ":memory:" for a private in-memory database) with
  // `flags` through the fault seam's VFS, with extended result codes on.
  // A path that is not valid UTF-8 or holds a NUL character is refused
  // before SQLite sees it. On failure the half-opened handle is closed.
  static SqlResult<Connection> open(std::string_view path, int flags = kDefaultOpenFlags);

  Connection() = default;
  Connection(Connection&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)),
        next_savepoint_(std::exchange(other.next_savepoint_, 0)),
        open_guards_(std::exchange(other.open_guards_, 0)),
        clock_(other.clock_),
        cache_(std::move(other.cache_)),
        lends_(std::exchange(other.lends_, 0)),
        bookkeeping_changes_(std::exchange(other.bookkeeping_changes_, 0)),
        before_commit_(std::exchange(other.before_commit_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Closes the connection; an open transaction is rolled back by SQLite.
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  void close();

  // The main database's file name as SQLite resolved it; empty for an
  // in-memory or temporary database and for a closed connection.
  std::string file_name() const;
  // Whether the main database cannot be written through this connection
  // (opened read-only, or on a file SQLite could only open so).
  bool read_only() const;

  SqlResult<void> set_busy_timeout(int milliseconds);

  // The clock every time stamp written through this connection is read
  // from: the machine's, unless whoever opened it handed another (the host
  // hands down its own, tests pin one). The clock must outlive the
  // connection.
  const platform::Clock& clock() const { return *clock_; }
  void use_clock(const platform::Clock& clock) { clock_ = &clock; }

  // Prepares the one statement `sql`. Anything but white space and
  // semicolons after the first statement is refused, so that nothing in
  // `sql` is silently dropped. While a guard is alive but SQLite has already
  // rolled its transaction back, every statement is refused (SQLITE_ABORT).
  SqlResult<Statement> prepare(std::string_view sql);

  // The same for a statement a caller runs again and again (once per
  // document of a list, once per row of a batch): the first call prepares
  // it, later calls lend the same statement again, reset and without
  // bindings, so its SQL is compiled once per connection. A statement whose
  // SQL is already lent (a loop over its rows that calls itself) is prepared
  // afresh and finalized after use. The cache keeps at most
  // kStatementCacheSize statements, dropping the one lent longest ago, and
  // finalizes them when the connection closes. Refusals as prepare's,
  // including a lost transaction on every lend.
  SqlResult<CachedStatement> prepare_cached(std::string_view sql);
  static constexpr std::size_t kStatementCacheSize = 32;

  // Prepares `sql`, binds `values` as ?1, ?2, ... and steps it to the end.
  template <class... A>
  SqlResult<void> execute(std::string_view sql, const A&... values);

  // Runs a text of several statements, each prepared and stepped in turn
  // until the text is used up; the first failure stops the run.
  SqlResult<void> execute_batch(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // True while a transaction is open on the connection.
  bool in_transaction() const;
  // True while a guard is alive but SQLite has rolled its transaction back.
  bool transaction_lost() const;

  // The engine's failure for result code `rc` on this connection.
  SqliteError engine_error(int rc) const;

  // Rows changed on this connection by the program's own bookkeeping (see
  // Bookkeeping), which is no work of the user's: whoever tells the user
  // whether a command stored something leaves them out of SQLite's count.
  std::int64_t bookkeeping_changes() const { return bookkeeping_changes_; }

  // Work run inside every transaction a guard commits, just before the
  // commit, so that what it keeps in step with the rows is committed with
  // them; its failure fails the commit. None by default.
  using BeforeCommit = SqlResult<void> (*)(Connection&);
  void set_before_commit(BeforeCommit work) { before_commit_ = work; }

 private:
  friend class Savepoint;
  friend class Transaction;
  friend class BlobWriter;
  explicit Connection(sqlite3* db) : db_(db) {}
  static SqliteError transaction_lost_error();

  sqlite3* db_ = nullptr;
  std::uint64_t next_savepoint_ = 0;
  // Transaction and Savepoint guards alive on the connection. While one is,
  // the connection must be inside a transaction: SQLite rolls a whole
  // transaction back by itself after some failures (an I/O error, a full
  // disk), and a caller that went on after such a failure would otherwise
  // run its later statements one by one in autocommit, storing half of what
  // its guard was meant to keep whole or not at all.
  std::uint32_t open_guards_ = 0;
  const platform::Clock* clock_ = &platform::real_clock();
  // The statements of prepare_cached; each slot stays where it is while
  // lent, however the vector changes.
  std::vector<std::unique_ptr<detail::CachedSlot>> cache_;
  std::uint64_t lends_ = 0;
  std::int64_t bookkeeping_changes_ = 0;
  BeforeCommit before_commit_ = nullptr;
  friend class Bookkeeping;
};

// While it lives, every row changed on the connection counts as the
// program's bookkeeping (a record of a file write in progress), not as the
// user's work. One thread, as the connection.
class Bookkeeping {
 public:
  explicit Bookkeeping(Connection& db) : db_(db), start_(total()) {}
  Bookkeeping(const Bookkeeping&) = delete;
  Bookkeeping& operator=(const Bookkeeping&) = delete;
  ~Bookkeeping() { db_.bookkeeping_changes_ += total() - start_; }

 private:
  std::int64_t total() const { return db_.is_open() ? sqlite3_total_changes64(db_.handle()) : 0; }
  Connection& db_;
  std::int64_t start_;
};

// True, and cleared, when a commit on this thread failed with an unknown
// outcome (SqliteError::commit_outcome_unknown) since the last call: how a
// frame that sees only its body's error text knows to answer that the
// change may have been stored.
bool take_commit_outcome_unknown() noexcept;

// A blob of one row opened for writing in place (SQLite's incremental blob
// I/O): a large value is written a piece at a time into a row made at its
// whole size with zeroblob(), so that it is never held whole. The blob's
// size is fixed; a write past it is refused. Closed when destroyed. The row
// must not change through any statement while the blob is open. One thread,
// as its connection.
class BlobWriter {
 public:
  // Opens column `column` of the row `rowid` of `table` (names the program
  // gives, never outside text).
  static SqlResult<BlobWriter> open(Connection& db, std::string_view table, std::string_view column,
                                    std::int64_t rowid);

  BlobWriter(BlobWriter&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), blob_(std::exchange(other.blob_, nullptr)) {}
  BlobWriter& operator=(BlobWriter&&) = delete;
  BlobWriter(const BlobWriter&) = delete;
  BlobWriter& operator=(const BlobWriter&) = delete;
  ~BlobWriter();

  std::uint64_t size() const;
  // Writes `bytes` at `offset`, which with them must lie within size().
  SqlResult<void> write(std::uint64_t offset, std::span<const std::uint8_t> bytes);

 private:
  BlobWriter(sqlite3* db, sqlite3_blob* blob) : db_(db), blob_(blob) {}
  sqlite3* db_ = nullptr;
  sqlite3_blob* blob_ = nullptr;
};

// A transaction guard: BEGIN on creation; rolled back on destruction unless
// committed. Never open one inside another transaction; use a Savepoint
// where the caller may already hold one.
class Transaction {
 public:
  enum class Mode : std::uint8_t { Deferred, Immediate };

  static SqlResult<Transaction> begin(Connection& db, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // COMMIT. On failure the guard stays active and rolls back on destruction;
  // an I/O error that ended the transaction is answered with
  // commit_outcome_unknown set.
  SqlResult<void> commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_ = nullptr;
};

// A savepoint guard: SAVEPOINT on creation; rolled back to and released on
// destruction unless released. Savepoints nest, inside or outside a
// transaction, so a function that must write several rows together uses one
// whether or not its caller holds a transaction; the outermost release
// commits.
class Savepoint {
 public:
  static SqlResult<Savepoint> open(Connection& db);
  // The same under a name of the caller's (letters, digits and "_"), for
  // work whose savepoint is known by its name.
  static SqlResult<Savepoint> open(Connection& db, std::string_view name);

  Savepoint(Savepoint&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), name_(std::move(other.name_)),
        outermost_(other.outermost_) {}
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();

  // RELEASE: keeps the work (commits it when this is the outermost
  // savepoint). On failure the guard stays active and rolls back on
  // destruction; for the outermost one, an I/O error that ended the
  // transaction is answered with commit_outcome_unknown set.
  SqlResult<void> release();
  // Undoes the work since the savepoint now: ROLLBACK TO and RELEASE, or a
  // plain ROLLBACK for the outermost one (the transaction it began ends
  // without a sync). Does nothing after release or an earlier rollback.
  // When the undo fails the transaction may stay open; the caller that
  // holds the connection must see to it (Connection::in_transaction).
  SqlResult<void> rollback();

 private:
  Savepoint(Connection& db, std::string name, bool outermost)
      : db_(&db), name_(std::move(name)), outermost_(outermost) {}
  Connection* db_ = nullptr;
  std::string name_;
  bool outermost_ = false;
};

// ---------------------------------------------------------------------------
// Template definitions.

template <class T>
SqlResult<void> Statement::bind(int index, const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, SqlNull> || std::is_same_v<V, std::nullopt_t>) {
    return bind_null(index);
  } else if constexpr (std::is_same_v<V, SqlBlob>) {
    return bind_blob(index, value.bytes);
  } else if constexpr (std::is_same_v<V, bool>) {
    return bind_i64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<V>) {
    static_assert(std::is_signed_v<V> || sizeof(V) < sizeof(std::int64_t),
                  "a 64-bit unsigned value may not fit an SQLite integer");
    return bind_i64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return bind_text(index, std::string_view(value));
  } else if constexpr (requires { value.has_value(); *value; }) {
    if (!value.has_value()) return bind_null(index);
    return bind(index, *value);
  } else {
    static_assert(sizeof(V) == 0, "no SQLite binding for this type");
  }
}

template <class... A>
SqlResult<void> Statement::bind_all(const A&... values) {
  const int needed = parameter_count();
  if (needed != static_cast<int>(sizeof...(A))) {
    return unexpected(SqliteError::parameter_count(static_cast<int>(sizeof...(A)), needed));
  }
  [[maybe_unused]] int index = 0;
  SqlResult<void> result;
  // Stops at the first failure.
  ((result = result ? bind(++index, values) : std::move(result)), ...);
  return result;
}

template <class... A>
SqlResult<void> Connection::execute(std::string_view sql, const A&... values) {
  QV_ASSIGN_OR_RETURN(Statement stmt, prepare(sql));
  QV_TRY(stmt.bind_all(values...));
  return stmt.run();
}

}  // namespace quorvane
