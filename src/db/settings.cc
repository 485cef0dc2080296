/*
 * Stores and finds text values by text key in the settings table. Two builders join a fixed prefix
 * to an id, which lets the prefix queries find a whole family of keys again. Single keys are read,
 * written and deleted through cached statements, while the prefix queries prepare theirs afresh.
 * Each function runs one statement and opens no transaction, so a caller that needs several
 * changes to hold together must provide one.
 */
#include "db/settings.h"

namespace quorvane {

std::string check_code_secret_key(std::string_view profile_id) {
  std::string key(setting_keys::kCheckCodeSecretPrefix);
  key.append(profile_id);
  return key;
}

std::string pdf_move_pending_key(std::string_view document_id) {
  std::string key(setting_keys::kPdfMovePendingPrefix);
  key.append(document_id);
  return key;
}

namespace {

// The first column of every row of a stepped statement, as text.
DbResult<std::vector<std::string>> collect_keys(Statement& stmt) {
  std::vector<std::string> keys;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    // The end of the rows is the sole successful exit. A failed step or read returns the error and
    // drops the keys gathered so far, so a caller never mistakes a partial list for a full one.
    if (!row) return keys;
    QV_ASSIGN_OR_RETURN(std::string key, stmt.read_text(0));
    keys.push_back(std::move(key));
  }
}

}  // namespace

// Compares the start of the key literally, so "%" and "_" in a prefix have no special meaning as
// they would with LIKE. Both length and substr count characters, so a prefix beyond ASCII matches
// too. The lower bound loses nothing, since a key that begins with the prefix never sorts before
// it.
DbResult<std::int64_t> count_setting_keys_with_prefix(Connection& db, std::string_view prefix) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT COUNT(*) FROM settings WHERE key >= ?1 AND substr(key, 1, length(?1)) = ?1"));
  QV_TRY(stmt.bind_all(prefix));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // COUNT(*) gives a row even when nothing matches, so an empty match is a count of 0 and a
  // missing row is treated as an error.
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t count, stmt.read_i64(0));
  return count;
}

// Reads one page of keys. Pass the last key of a page as `after` for the next: with a limit of 2,
// a page ending in "p2" is followed by one starting at "p3". Since the position is a key and not
// an offset, deleting rows already read skips none of the later ones.
DbResult<std::vector<std::string>> select_setting_keys_with_prefix_after(Connection& db, std::string_view prefix,
                                                                         std::string_view after, std::size_t limit) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT key FROM settings WHERE key >= ?1 AND key > ?2 AND substr(key, 1, "
                                 "length(?1)) = ?1 ORDER BY key LIMIT ?3"));
  QV_TRY(stmt.bind_all(prefix, after, static_cast<std::int64_t>(limit)));
  return collect_keys(stmt);
}

DbResult<std::vector<std::string>> select_setting_keys_with_prefix(Connection& db, std::string_view prefix) {
  // A range over the key, which the primary key's index answers.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT key FROM settings WHERE key >= ?1 AND substr(key, 1, length(?1)) = ?1 "
                                 "ORDER BY key"));
  QV_TRY(stmt.bind_all(prefix));
  return collect_keys(stmt);
}

DbResult<std::optional<std::string>> get_setting(Connection& db, std::string_view key) {
  // Cached, as the write below: a batch reads and writes settings for
  // every row it issues.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached("SELECT value FROM settings WHERE key = ?1"));
  QV_TRY(stmt->bind_all(key));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  // None means the key has no row; a stored empty text comes back as a set, empty string.
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string value, stmt->read_text(0));
  return std::optional<std::string>(std::move(value));
}

// On an existing key the row stays and just its value changes, so callers need not look first.
DbResult<void> upsert_setting(Connection& db, std::string_view key, std::string_view value) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("INSERT INTO settings(key, value) VALUES (?1, ?2)\n"
                                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  QV_TRY(stmt->bind_all(key, value));
  QV_TRY(stmt->run());
  return {};
}

DbResult<void> delete_setting(Connection& db, std::string_view key) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached("DELETE FROM settings WHERE key = ?1"));
  QV_TRY(stmt->bind_all(key));
  QV_TRY(stmt->run());
  return {};
}

DbResult<std::vector<std::pair<std::string, std::string>>> select_settings_by_prefix(Connection& db,
                                                                                     std::string_view prefix) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT key, value FROM settings WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key"));
  QV_TRY(stmt.bind_all(prefix));
  std::vector<std::pair<std::string, std::string>> rows;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    QV_ASSIGN_OR_RETURN(std::string key, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(std::string value, stmt.read_text(1));
    rows.emplace_back(std::move(key), std::move(value));
  }
  return rows;
}

// An existing value wins and the call still succeeds, without telling which happened; read the key
// afterwards to learn the value in force.
DbResult<void> insert_setting_if_absent(Connection& db, std::string_view key, std::string_view value) {
  QV_TRY(db.execute("INSERT OR IGNORE INTO settings(key, value) VALUES (?1, ?2)", key, value));
  return {};
}

}  // namespace quorvane
