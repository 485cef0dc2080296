#include "db/sqlite.h"

#include <limits>
#include <utility>

#include "db/fault.h"
#include "db/list_sql.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

ValueKind kind_of(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER: return ValueKind::Integer;
    case SQLITE_FLOAT: return ValueKind::Real;
    case SQLITE_TEXT: return ValueKind::Text;
    case SQLITE_BLOB: return ValueKind::Blob;
    default: return ValueKind::Null;
  }
}

SqliteError injected(int rc) { return SqliteError::engine(rc, sqlite3_errstr(rc)); }

// SQLite takes the length of a statement text as an int.
constexpr std::size_t kMaxSqlBytes = static_cast<std::size_t>(std::numeric_limits<int>::max());

}  // namespace

// ---------------------------------------------------------------------------
// Statement

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    column_names_ = std::move(other.column_names_);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

SqlResult<void> Statement::check_rc(int rc) const {
  if (rc == SQLITE_OK) return {};
  return unexpected(SqliteError::engine(rc, sqlite3_errmsg(db_)));
}

SqlResult<void> Statement::bind_null(int index) {
  if (int rc = db_fault_check(DbFaultSite::Bind)) return unexpected(injected(rc));
  return check_rc(sqlite3_bind_null(stmt_, index));
}

SqlResult<void> Statement::bind_i64(int index, std::int64_t value) {
  if (int rc = db_fault_check(DbFaultSite::Bind)) return unexpected(injected(rc));
  return check_rc(sqlite3_bind_int64(stmt_, index, value));
}

SqlResult<void> Statement::bind_text(int index, std::string_view value) {
  if (int rc = db_fault_check(DbFaultSite::Bind)) return unexpected(injected(rc));
  // An empty view may carry a null pointer, which SQLite would bind as NULL;
  // an empty text must stay an empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  return check_rc(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

SqlResult<void> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  if (int rc = db_fault_check(DbFaultSite::Bind)) return unexpected(injected(rc));
  // Likewise an empty blob with a null pointer would become NULL.
  if (value.empty()) return check_rc(sqlite3_bind_zeroblob(stmt_, index, 0));
  return check_rc(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

SqlResult<bool> Statement::step() {
  if (int rc = db_fault_check(DbFaultSite::Step)) return unexpected(injected(rc));
  if (sqlite3_stmt_busy(stmt_) == 0) column_names_.clear();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // With prepare_v2 the step's own code is the extended one; the message is
  // read before the reset that would clear it.
  SqliteError e = SqliteError::engine(rc, sqlite3_errmsg(db_));
  sqlite3_reset(stmt_);
  return unexpected(std::move(e));
}

SqlResult<void> Statement::run() {
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, step());
    if (!row) return {};
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? std::string(name) : std::string();
}

SqlResult<int> Statement::column_index(std::string_view name) const {
  const auto no_column = [&] {
    return unexpected(
        SqliteError::engine(SQLITE_RANGE, "the select has no column named " + std::string(name)));
  };
  const int count = sqlite3_column_count(stmt_);
  if (column_names_.empty() && count > 0) {
    for (int i = 0; i < count; ++i) {
      const char* column = sqlite3_column_name(stmt_, i);
      if (column == nullptr) break;
      column_names_.emplace_back(column);
    }
    // SQLite gives no name when it runs out of memory; then nothing is kept
    // and the names are asked one by one, as long as that lasts.
    if (column_names_.size() != static_cast<std::size_t>(count)) {
      column_names_.clear();
      for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(stmt_, i);
        if (column != nullptr && name == column) return i;
      }
      return no_column();
    }
  }
  for (std::size_t i = 0; i < column_names_.size(); ++i) {
    if (column_names_[i] == name) return static_cast<int>(i);
  }
  return no_column();
}

ValueKind Statement::column_kind(int index) const { return kind_of(sqlite3_column_type(stmt_, index)); }

SqliteError Statement::conversion_error(int index, std::string_view reason) const {
  return SqliteError::conversion(index, column_kind(index), reason);
}

SqliteError Statement::invalid_column_type(int index) const {
  return SqliteError::invalid_column_type(index, column_name(index), column_kind(index));
}

SqlResult<std::string> Statement::read_text(int index) const {
  const ValueKind kind = column_kind(index);
  if (kind != ValueKind::Text) return unexpected(invalid_column_type(index));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int n = sqlite3_column_bytes(stmt_, index);
  if (p == nullptr) {
    // A TEXT value without bytes means SQLite ran out of memory.
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) return unexpected(SqliteError::engine(SQLITE_NOMEM, ""));
    return std::string();
  }
  std::string_view text(p, static_cast<std::size_t>(n));
  if (!is_valid_utf8(text)) return unexpected(SqliteError::invalid_utf8(index, column_name(index)));
  return std::string(text);
}

SqlResult<std::optional<std::string>> Statement::read_optional_text(int index) const {
  if (column_kind(index) == ValueKind::Null) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string text, read_text(index));
  return std::optional<std::string>(std::move(text));
}

SqlResult<std::int64_t> Statement::read_integer_in(int index, std::int64_t lo, std::int64_t hi) const {
  if (column_kind(index) != ValueKind::Integer) return unexpected(invalid_column_type(index));
  const std::int64_t v = sqlite3_column_int64(stmt_, index);
  if (v < lo || v > hi) return unexpected(SqliteError::out_of_range(index, column_name(index), v));
  return v;
}

SqlResult<std::int64_t> Statement::read_i64(int index) const {
  return read_integer_in(index, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max());
}

SqlResult<std::int32_t> Statement::read_i32(int index) const {
  QV_ASSIGN_OR_RETURN(const std::int64_t v, read_integer_in(index, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(v);
}

SqlResult<std::uint32_t> Statement::read_u32(int index) const {
  QV_ASSIGN_OR_RETURN(const std::int64_t v,
                      read_integer_in(index, 0, std::numeric_limits<std::uint32_t>::max()));
  return static_cast<std::uint32_t>(v);
}

SqlResult<bool> Statement::read_flag(int index) const {
  QV_ASSIGN_OR_RETURN(const std::int64_t v, read_i64(index));
  return v != 0;
}

SqlResult<std::optional<std::int64_t>> Statement::read_optional_i64(int index) const {
  if (column_kind(index) == ValueKind::Null) return std::optional<std::int64_t>();
  QV_ASSIGN_OR_RETURN(const std::int64_t v, read_i64(index));
  return std::optional<std::int64_t>(v);
}

SqlResult<std::optional<std::int32_t>> Statement::read_optional_i32(int index) const {
  if (column_kind(index) == ValueKind::Null) return std::optional<std::int32_t>();
  QV_ASSIGN_OR_RETURN(const std::int32_t v, read_i32(index));
  return std::optional<std::int32_t>(v);
}

SqlResult<std::optional<std::uint32_t>> Statement::read_optional_u32(int index) const {
  if (column_kind(index) == ValueKind::Null) return std::optional<std::uint32_t>();
  QV_ASSIGN_OR_RETURN(const std::uint32_t v, read_u32(index));
  return std::optional<std::uint32_t>(v);
}

SqlResult<std::vector<std::uint8_t>> Statement::read_blob(int index) const {
  if (column_kind(index) != ValueKind::Blob) return unexpected(invalid_column_type(index));
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int n = sqlite3_column_bytes(stmt_, index);
  if (p == nullptr || n <= 0) {
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) return unexpected(SqliteError::engine(SQLITE_NOMEM, ""));
    return std::vector<std::uint8_t>();
  }
  return std::vector<std::uint8_t>(p, p + n);
}

SqlResult<std::optional<std::vector<std::uint8_t>>> Statement::read_optional_blob(int index) const {
  if (column_kind(index) == ValueKind::Null) return std::optional<std::vector<std::uint8_t>>();
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_blob(index));
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

// ---------------------------------------------------------------------------
// Connection

SqlResult<Connection> Connection::open(std::string_view path, int flags) {
  if (path.find('\0') != std::string_view::npos) {
    return unexpected(SqliteError::invalid_path("path contains a NUL character at position " +
                                                std::to_string(path.find('\0'))));
  }
  if (!is_valid_utf8(path)) return unexpected(SqliteError::invalid_path("path is not valid UTF-8"));
  const char* vfs = db_fault_vfs_name();
  if (int rc = db_fault_check(DbFaultSite::Open)) return unexpected(injected(rc));
  sqlite3* db = nullptr;
  const std::string path_z(path);
  const int rc = sqlite3_open_v2(path_z.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, vfs);
  if (rc != SQLITE_OK) {
    SqliteError e = SqliteError::engine(db != nullptr ? sqlite3_extended_errcode(db) : rc,
                                        db != nullptr ? sqlite3_errmsg(db) : "");
    sqlite3_close_v2(db);
    return unexpected(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  // The list's collation and functions are named by the schema's triggers
  // and indexes, so every connection that writes or reads them has them.
  if (const int listed = register_list_sql(db); listed != SQLITE_OK) {
    SqliteError e = SqliteError::engine(listed, sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    return unexpected(std::move(e));
  }
  return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    next_savepoint_ = std::exchange(other.next_savepoint_, 0);
    clock_ = other.clock_;
    open_guards_ = std::exchange(other.open_guards_, 0);
    cache_ = std::move(other.cache_);
    lends_ = std::exchange(other.lends_, 0);
    bookkeeping_changes_ = std::exchange(other.bookkeeping_changes_, 0);
    before_commit_ = std::exchange(other.before_commit_, nullptr);
  }
  return *this;
}

Connection::~Connection() { close(); }

std::string Connection::file_name() const {
  const char* name = db_ != nullptr ? sqlite3_db_filename(db_, "main") : nullptr;
  return name != nullptr ? name : "";
}

bool Connection::read_only() const { return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1; }

void Connection::close() {
  // The cached statements are finalized first, so that the handle closes at
  // once rather than lingering until its last statement goes.
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(std::exchange(db_, nullptr));
}

SqlResult<void> Connection::set_busy_timeout(int milliseconds) {
  const int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return unexpected(engine_error(rc));
  return {};
}

SqliteError Connection::engine_error(int rc) const { return SqliteError::engine(rc, sqlite3_errmsg(db_)); }

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  if (sql.size() > kMaxSqlBytes) return unexpected(SqliteError::engine(SQLITE_TOOBIG, ""));
  if (transaction_lost()) return unexpected(transaction_lost_error());
  if (int rc = db_fault_check(DbFaultSite::Prepare)) return unexpected(injected(rc));
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return unexpected(engine_error(rc));
  Statement result(db_, stmt);
  const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    return unexpected(SqliteError::engine(SQLITE_MISUSE, "more than one statement in a single prepare"));
  }
  if (stmt == nullptr) return unexpected(SqliteError::engine(SQLITE_MISUSE, "no statement to prepare"));
  return result;
}

SqlResult<CachedStatement> Connection::prepare_cached(std::string_view sql) {
  if (transaction_lost()) return unexpected(transaction_lost_error());
  detail::CachedSlot* oldest = nullptr;
  for (const std::unique_ptr<detail::CachedSlot>& slot : cache_) {
    if (slot->sql == sql) {
      if (slot->lent) {
        // Lent already, to a caller further up: this one gets a statement
        // of its own.
        QV_ASSIGN_OR_RETURN(Statement own, prepare(sql));
        return CachedStatement(std::move(own));
      }
      slot->lent = true;
      slot->last_lent = ++lends_;
      return CachedStatement(slot.get());
    }
    if (!slot->lent && (oldest == nullptr || slot->last_lent < oldest->last_lent)) oldest = slot.get();
  }
  QV_ASSIGN_OR_RETURN(Statement stmt, prepare(sql));
  detail::CachedSlot* slot = oldest;
  if (cache_.size() < kStatementCacheSize) {
    slot = cache_.emplace_back(std::make_unique<detail::CachedSlot>()).get();
  } else if (slot == nullptr) {
    return CachedStatement(std::move(stmt));  // every slot is lent
  }
  slot->sql = std::string(sql);
  slot->stmt = std::move(stmt);
  slot->lent = true;
  slot->last_lent = ++lends_;
  return CachedStatement(slot);
}

CachedStatement::~CachedStatement() {
  if (slot_ == nullptr) return;
  sqlite3_reset(slot_->stmt.stmt_);
  sqlite3_clear_bindings(slot_->stmt.stmt_);
  slot_->lent = false;
}

SqlResult<void> Connection::execute_batch(std::string_view sql) {
  if (sql.size() > kMaxSqlBytes) return unexpected(SqliteError::engine(SQLITE_TOOBIG, ""));
  if (transaction_lost()) return unexpected(transaction_lost_error());
  while (!sql.empty()) {
    if (int rc = db_fault_check(DbFaultSite::Prepare)) return unexpected(injected(rc));
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK) return unexpected(engine_error(rc));
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
    if (raw == nullptr) continue;  // only white space or a comment was left
    Statement stmt(db_, raw);
    QV_TRY(stmt.run());
  }
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

bool Connection::transaction_lost() const { return open_guards_ > 0 && !in_transaction(); }

SqliteError Connection::transaction_lost_error() {
  return SqliteError::engine(SQLITE_ABORT, "the transaction was rolled back by an earlier failure");
}

// ---------------------------------------------------------------------------
// BlobWriter

SqlResult<BlobWriter> BlobWriter::open(Connection& db, std::string_view table, std::string_view column,
                                       std::int64_t rowid) {
  if (db.transaction_lost()) return unexpected(Connection::transaction_lost_error());
  if (int rc = db_fault_check(DbFaultSite::Step)) return unexpected(injected(rc));
  const std::string t(table);
  const std::string c(column);
  sqlite3_blob* blob = nullptr;
  const int rc = sqlite3_blob_open(db.handle(), "main", t.c_str(), c.c_str(), rowid, 1, &blob);
  if (rc != SQLITE_OK) {
    SqliteError e = db.engine_error(rc);
    // SQLite may hand back a handle even on failure; it must still be closed.
    if (blob != nullptr) sqlite3_blob_close(blob);
    return unexpected(std::move(e));
  }
  return BlobWriter(db.handle(), blob);
}

BlobWriter::~BlobWriter() {
  if (blob_ != nullptr) sqlite3_blob_close(blob_);
}

std::uint64_t BlobWriter::size() const { return static_cast<std::uint64_t>(sqlite3_blob_bytes(blob_)); }

SqlResult<void> BlobWriter::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (int rc = db_fault_check(DbFaultSite::Step)) return unexpected(injected(rc));
  if (offset > size() || bytes.size() > size() - offset) {
    return unexpected(SqliteError::engine(SQLITE_RANGE, "a write past the end of the blob"));
  }
  if (bytes.empty()) return {};
  const int rc = sqlite3_blob_write(blob_, bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(offset));
  if (rc != SQLITE_OK) return unexpected(SqliteError::engine(rc, sqlite3_errmsg(db_)));
  return {};
}

// ---------------------------------------------------------------------------
// Transaction and Savepoint

namespace {

// Runs a statement of the rollback path. Each is tried twice: undoing work
// must not be lost to one passing failure.
bool run_undo(Connection& db, std::string_view sql) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (db.execute(sql)) return true;
  }
  return false;
}

}  // namespace

namespace {

thread_local bool t_commit_outcome_unknown = false;

// A commit that failed with an I/O error after the engine had ended the
// transaction may have been stored when its commit record had reached the
// log before the failure (a failed write of the record's page, or of the
// log's sync): the next open may find it committed. One that failed before
// the record was written (its locks, the log's header, the frames before
// the record) stored nothing: a plain failure. Any other failure leaves
// the transaction open, to be rolled back. A failed RELEASE leaves the
// connection out of autocommit even when the engine has rolled everything
// back, so what tells is whether a write transaction is still open on the
// file.
SqliteError judge_failed_commit(const Connection& db, SqliteError error) {
  const bool ended = !db.in_transaction() || sqlite3_txn_state(db.handle(), nullptr) != SQLITE_TXN_WRITE;
  if (error.kind == SqliteError::Kind::Engine && error.primary_code() == SQLITE_IOERR && ended &&
      commit_record_written()) {
    error.commit_outcome_unknown = true;
    t_commit_outcome_unknown = true;
  }
  return error;
}

}  // namespace

bool take_commit_outcome_unknown() noexcept { return std::exchange(t_commit_outcome_unknown, false); }

SqlResult<Transaction> Transaction::begin(Connection& db, Mode mode) {
  QV_TRY(db.execute(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
  ++db.open_guards_;
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ == nullptr) return;
  --db_->open_guards_;
  // SQLite may already have rolled the whole transaction back after an I/O
  // or full-disk error; then there is nothing left to undo.
  if (db_->in_transaction()) run_undo(*db_, "ROLLBACK");
}

SqlResult<void> Transaction::commit() {
  if (db_->before_commit_ != nullptr) QV_TRY(db_->before_commit_(*db_));
  forget_commit_record();
  if (SqlResult<void> done = db_->execute("COMMIT"); !done) {
    return unexpected(judge_failed_commit(*db_, std::move(done).error()));
  }
  --db_->open_guards_;
  db_ = nullptr;
  return {};
}

SqlResult<Savepoint> Savepoint::open(Connection& db) {
  return open(db, "qv_sp_" + std::to_string(++db.next_savepoint_));
}

SqlResult<Savepoint> Savepoint::open(Connection& db, std::string_view name) {
  const bool outermost = !db.in_transaction();
  std::string own(name);
  QV_TRY(db.execute("SAVEPOINT " + own));
  ++db.open_guards_;
  return Savepoint(db, std::move(own), outermost);
}

Savepoint::~Savepoint() {
  if (db_ != nullptr) (void)rollback();
}

SqlResult<void> Savepoint::release() {
  if (outermost_ && db_->before_commit_ != nullptr) QV_TRY(db_->before_commit_(*db_));
  if (outermost_) forget_commit_record();
  if (SqlResult<void> done = db_->execute("RELEASE " + name_); !done) {
    if (!outermost_) return done;
    return unexpected(judge_failed_commit(*db_, std::move(done).error()));
  }
  --db_->open_guards_;
  db_ = nullptr;
  return {};
}

SqlResult<void> Savepoint::rollback() {
  if (db_ == nullptr) return {};  // released or rolled back already
  Connection& db = *std::exchange(db_, nullptr);
  --db.open_guards_;
  if (!db.in_transaction()) return {};  // SQLite already undid everything
  if (outermost_) {
    // The savepoint began the transaction: ending it undoes the work
    // without the sync a RELEASE (a commit) would make for it.
    if (run_undo(db, "ROLLBACK")) return {};
    return unexpected(SqliteError::engine(SQLITE_ERROR, "could not roll back savepoint " + name_));
  }
  if (run_undo(db, "ROLLBACK TO " + name_)) {
    // Releasing after ROLLBACK TO leaves nothing of the savepoint's work.
    if (run_undo(db, "RELEASE " + name_)) return {};
    return unexpected(SqliteError::engine(SQLITE_ERROR, "could not release savepoint " + name_));
  }
  // The savepoint's work could not be undone on its own. Releasing now would
  // keep it, so the guard around it, which the failure reaches, undoes it.
  return unexpected(SqliteError::engine(SQLITE_ERROR, "could not roll back to savepoint " + name_));
}

}  // namespace quorvane
