/*
 * Runs VACUUM at most once per recorded setting, after checking that enough pages are free and
 * that the disk has room. A digest of the document rowids, taken before and after, decides whether
 * the tables keyed by them are refilled. The setting is written last, so a run that stops early
 * leaves it unset.
 */
#include "db/compaction.h"

#include <string_view>

#include "db/migrations.h"
#include "db/settings.h"

namespace quorvane {

namespace {

DbResult<std::int64_t> pragma_value(Connection& db, std::string_view pragma) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(pragma));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t value, stmt.read_i64(0));
  return value;
}

// A digest of which rowid each document has, to tell whether VACUUM kept
// them (FNV-1a over each rowid and id in rowid order).
DbResult<std::uint64_t> document_rowids_digest(Connection& db) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT rowid, id FROM documents ORDER BY rowid"));
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](std::string_view bytes) {
    for (const char c : bytes) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ULL;
    }
  };
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return h;
    QV_ASSIGN_OR_RETURN(const std::int64_t rowid, stmt.read_i64(0));
    QV_ASSIGN_OR_RETURN(const std::string id, stmt.read_text(1));
    mix(std::to_string(rowid));
    // The zero byte keeps neighbouring fields apart: without it, rowid 1 with id "23" and rowid 12
    // with id "3" would feed the same bytes to the hash.
    mix(std::string_view("\0", 1));
    mix(id);
    mix(std::string_view("\0", 1));
  }
}

bool disk_full(const DbError& e) {
  const SqliteError* s = e.sqlite_error();
  return s != nullptr && s->kind == SqliteError::Kind::Engine && s->primary_code() == SQLITE_FULL;
}

DbResult<void> record_done(Connection& db) {
  return upsert_setting(db, setting_keys::kCompactedAfterMigration, "1");
}

}  // namespace

DbResult<CompactionOutcome> compact_once_after_migration(Connection& db, std::uint64_t bytes_available) {
  CompactionOutcome out;
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> done, get_setting(db, setting_keys::kCompactedAfterMigration));
  // Any stored value counts as done, and the outcome goes back with its defaults, so even
  // bytes_available stays 0.
  if (done) return out;
  QV_ASSIGN_OR_RETURN(out.page_count, pragma_value(db, "PRAGMA page_count"));
  QV_ASSIGN_OR_RETURN(out.free_pages, pragma_value(db, "PRAGMA freelist_count"));
  QV_ASSIGN_OR_RETURN(const std::int64_t page_size, pragma_value(db, "PRAGMA page_size"));
  out.bytes_available = bytes_available;
  // With 1000 pages, 100 free ones give 1000 <= 1000 and nothing is done; 101 give 1010 and the
  // compaction goes on.
  if (out.free_pages * kCompactionFreeShare <= out.page_count) {
    out.kind = CompactionOutcome::Kind::NotNeeded;
    QV_TRY(record_done(db));
    return out;
  }
  const auto used = static_cast<std::uint64_t>(out.page_count - out.free_pages) * static_cast<std::uint64_t>(page_size);
  // For example, 1000 pages of 4096 bytes with 400 free leave 2457600 bytes in use, so 4915200
  // must be available.
  out.bytes_needed = 2 * used;
  if (bytes_available < out.bytes_needed) {
    out.kind = CompactionOutcome::Kind::NoRoom;
    return out;
  }
  QV_ASSIGN_OR_RETURN(const std::uint64_t rowids_before, document_rowids_digest(db));
  if (SqlResult<void> vacuumed = db.execute("VACUUM"); !vacuumed) {
    DbError e(std::move(vacuumed).error());
    // The room check is only an estimate, so a disk that fills during the copy is answered as
    // NoRoom too, with SQLite's text kept in refusal; other errors go to the caller.
    if (!disk_full(e)) return unexpected(std::move(e));
    out.kind = CompactionOutcome::Kind::NoRoom;
    out.refusal = e.text();
    return out;
  }
  // The copy went through the log; emptied into the file, the file
  // shrinks now. A checkpoint that cannot finish is only deferred to the
  // close, which makes it too.
  (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  QV_ASSIGN_OR_RETURN(const std::uint64_t rowids_after, document_rowids_digest(db));
  // Opened only now because VACUUM refuses to run inside a transaction. It groups the refill with
  // the setting that marks the work done.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  if (rowids_after != rowids_before) QV_TRY(db.execute_batch(rowid_keyed_tables_refill_sql()));
  QV_TRY(record_done(db));
  QV_TRY(sp.release());
  out.kind = CompactionOutcome::Kind::Compacted;
  return out;
}

}  // namespace quorvane
