#pragma once
// Files written outside the documents folder (an exported pack, a saved copy
// of a PDF) are written under a hidden partial name in their destination's
// folder and take their own name only when whole. A kill mid-write leaves
// the hidden file behind, in a folder nothing else visits; so each such
// write is recorded in the settings (setting_keys::kWriteInProgressPrefix)
// before its partial file is made, and the record is cleared once the write
// has ended. The next start visits the folders the records name, removes
// the hidden partial files there and clears the records.
//
// The hidden partial names follow one pattern, ".qv-{id}.part" with an id
// of 32 lower-case hexadecimal digits or a UUID: the Files' write_atomic
// temporary and the pack export's partial file both have it, and nothing
// the user makes is likely to.
//
// While the books are read-only nothing is recorded: such a write's partial
// file is removed only where a later record names its folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "platform/files.h"

namespace quorvane {

// True for a name of the hidden partial pattern.
bool is_hidden_partial_name(std::string_view name);

// The folder a write to `dest` goes into (the working folder for a bare
// name), as an answer names it.
std::filesystem::path destination_folder(const std::filesystem::path& dest);

// The record of one write in progress into the folder of `dest`. Clears
// itself when it ends (a failure to clear is left for the next start, which
// finds nothing to remove). Holds the connection: it must end while the
// caller still holds the database lock.
class WriteInProgress {
 public:
  // Stores the record, committed on its own before anything is written;
  // none is stored (and none cleared) when `record` is false, for books
  // that are open read-only.
  static DbResult<WriteInProgress> begin(Connection& db, const std::filesystem::path& dest, bool record);

  WriteInProgress(WriteInProgress&& other) noexcept;
  WriteInProgress& operator=(WriteInProgress&&) = delete;
  WriteInProgress(const WriteInProgress&) = delete;
  WriteInProgress& operator=(const WriteInProgress&) = delete;
  ~WriteInProgress();

 private:
  WriteInProgress(Connection* db, std::string key) : db_(db), key_(std::move(key)) {}
  Connection* db_ = nullptr;
  std::string key_;
};

// What the start's visit did.
struct InterruptedWrites {
  // The hidden partial files removed.
  std::vector<std::filesystem::path> removed;
  // What could not be visited or removed, one line each; the records of
  // those folders stay for the next start.
  std::vector<std::string> failures;
};

// Visits every recorded folder: removes its hidden partial files and
// clears the record. A folder that is gone needs nothing removed.
InterruptedWrites remove_interrupted_writes(Connection& db, platform::Files& files);

}  // namespace quorvane
