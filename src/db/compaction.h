#pragma once
// The one compaction a database gets after its migrations: a migration that
// rewrites most of the file (the stored PDFs moved into a table of their
// own) leaves the pages it copied from free, and SQLite keeps free pages in
// the file, so the file would stay about twice its size for good.
//
// It is recorded by the setting kCompactedAfterMigration, not by a schema
// version, so that a file already at the current version gets it too; a
// later migration step that rewrites most of the file clears the setting
// in its own transaction (db/migrations.cc), and the next open compacts
// again. It runs outside every transaction (SQLite refuses VACUUM inside
// one), on the connection that has just been opened and migrated, before
// anything else uses it.

#include <cstdint>
#include <optional>
#include <string>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// A compaction pays when more than one page in kCompactionFreeShare is
// free.
inline constexpr std::int64_t kCompactionFreeShare = 10;

struct CompactionOutcome {
  enum class Kind : std::uint8_t {
    AlreadyDone,  // recorded before: nothing read or written
    NotNeeded,    // a tenth of the pages or fewer are free: recorded as done
    Compacted,    // VACUUM made, then recorded as done
    NoRoom,       // the disk cannot hold the copy: not recorded, tried again at the next open
  };
  Kind kind = Kind::AlreadyDone;
  std::int64_t page_count = 0;
  std::int64_t free_pages = 0;
  // What the copy and its log need on the disk, and what it has.
  std::uint64_t bytes_needed = 0;
  std::uint64_t bytes_available = 0;
  // For NoRoom: the disk's own refusal, when SQLite met a full disk during
  // the copy.
  std::optional<std::string> refusal;

  bool operator==(const CompactionOutcome&) const = default;
};

// Compacts the database of `db` once, as said above, when more than a tenth
// of its pages are free and `bytes_available` (the free space of the disk
// holding the file) holds twice the pages in use: VACUUM builds a copy of
// them and writes it back through the write-ahead log, which is emptied
// into the file (a checkpoint) straight after, so that the file shrinks now
// rather than at the next close. The rows keep their rowids, which the
// search index and the home figures are keyed by: should the SQLite in use
// ever renumber them, both are made again from the documents.
//
// Fails with the storage error of a read, of VACUUM (but a full disk,
// answered as NoRoom) or of recording it; the books are as sound as before
// either way, and the next open tries again. The caller holds no
// transaction on `db`.
DbResult<CompactionOutcome> compact_once_after_migration(Connection& db, std::uint64_t bytes_available);

}  // namespace quorvane
