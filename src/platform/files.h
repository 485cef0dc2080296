#pragma once
// The file system as the program uses it, behind one small interface so that
// tests can fail the Nth file call and the self-test can run without touching
// the user's folders. Code below the host never calls the file system
// directly: it is handed a `Files` (see the command context).
//
// Every call may be made from any thread; an implementation keeps no state
// that one call could leave half-changed for another. Every call refuses a
// path holding a NUL character (std::errc::invalid_argument) before it
// touches the file system.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "util/result.h"

namespace quorvane::platform {

// Why a file call failed: the system's error and the path it concerned.
struct FileError {
  std::error_code code;
  std::filesystem::path path;

  // The system's message, as a user reads it ("No such file or directory").
  std::string text() const { return code.message(); }
};

template <class T>
using FileResult = Result<T, FileError>;

enum class FileKind : std::uint8_t { Regular, Directory, Other };

struct FileStat {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  // The permission bits (07777); 0 where a Files cannot tell.
  std::uint32_t mode = 0;
  // The last modification, in nanoseconds since 1970; 0 where a Files
  // cannot tell.
  std::int64_t modified_ns = 0;
};

// What a bounded read found. A path that is not a regular file (a folder, a
// FIFO, a device, a socket) is never read: its descriptor is opened without
// blocking and looked at first, so a FIFO cannot stall the caller.
struct BoundedRead {
  enum class Kind : std::uint8_t {
    Read,        // `bytes` holds the whole file
    TooLarge,    // larger than the bound; `size` is at least bound + 1
    NotRegular,  // not read at all
  };
  Kind kind = Kind::NotRegular;
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
};

// Receives the bytes of a streamed read in order, a piece at a time.
using ChunkSink = std::function<void(std::span<const std::uint8_t>)>;

// Gives the next piece of a file being written (create_exclusive_streamed)
// into `piece`, an empty one at the end; answers false to stop the write,
// whose reason the caller keeps. The piece must stay valid until the next
// call.
using ChunkSource = std::function<bool(std::span<const std::uint8_t>& piece)>;

// A regular file opened for reading at any offset (an archive read member by
// member). Closed when destroyed. read_at may be called from several threads
// at once (the real one reads at the offset, keeping no position, and the
// faulty one asks its atomic counter first).
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The size the file had when it was opened.
  virtual std::uint64_t size() const = 0;
  // Reads up to out.size() bytes at `offset` and answers how many came; 0
  // only at or past the end.
  virtual FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A new file being written at any offset (an archive whose headers are
// completed after their data). The file is removed when the writer is
// destroyed before keep() succeeded, so a failed write leaves nothing. One
// thread at a time.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Writes all of `bytes` at `offset`; a write the system interrupts is
  // retried.
  virtual FileResult<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Flushes the data to the storage device, closes the file and moves it to
  // `dest`, replacing what was there; the folder entry is synced too. On
  // failure the file is removed and `dest` is as it was.
  virtual FileResult<void> keep(const std::filesystem::path& dest) = 0;
};

// The sync of a file whose bytes are written, running on a thread of its
// own, or already done. wait() answers its outcome (once); destroying it
// waits too, so the sync never outlives its owner. One thread at a time.
class PendingSync {
 public:
  // Nothing left to wait for: the sync is done and succeeded.
  PendingSync() = default;
  explicit PendingSync(std::future<FileResult<void>> outcome) : outcome_(std::move(outcome)) {}
  PendingSync(PendingSync&&) noexcept = default;
  PendingSync& operator=(PendingSync&&) = delete;
  ~PendingSync() { (void)wait(); }

  FileResult<void> wait() {
    if (!outcome_.valid()) return {};
    return outcome_.get();
  }

 private:
  std::future<FileResult<void>> outcome_;
};

// Who may read a file we create.
enum class FileMode : std::uint8_t {
  Shared,   // 0644: documents and reports
  Private,  // 0600: files holding secrets
};

class Files {
 public:
  virtual ~Files() = default;

  // Reads the regular file at `path` (links followed) when it holds at most
  // `max_bytes`, never reading more than `max_bytes` + 1 bytes. The buffer
  // grows as bytes arrive, so a file that shrank or lied about its size costs
  // no more than it holds.
  virtual FileResult<BoundedRead> read_bounded(const std::filesystem::path& path,
                                               std::size_t max_bytes) = 0;

  // Streams the regular file at `path` into `sink` without holding it whole.
  // Answers the kind as read_bounded does (TooLarge is never answered) and
  // the number of bytes streamed in `size`; `bytes` stays empty.
  virtual FileResult<BoundedRead> read_stream(const std::filesystem::path& path,
                                              const ChunkSink& sink) = 0;

  // Creates `path` only when no entry has that name (std::errc::file_exists
  // otherwise) and writes `bytes` to it. On any error after the creation the
  // partly written file is removed. The file is not synced.
  virtual FileResult<void> create_exclusive(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) = 0;
  // As create_exclusive, with the bytes taken from `next` a piece at a
  // time, so that a large file is never held whole. When `next` stops, or a
  // write fails, the partly written file is removed; a stop is answered
  // std::errc::operation_canceled. The default gathers the pieces and calls
  // create_exclusive, for a Files made for one test.
  virtual FileResult<void> create_exclusive_streamed(const std::filesystem::path& path, const ChunkSource& next);

  // Publishes `bytes` at `path`: written to a fresh temporary name in the
  // same folder, synced, then renamed over `path`. A reader sees the old file
  // or the new one, never a half; on failure the temporary file is removed
  // and `path` is as it was. Writing a file over itself is harmless.
  virtual FileResult<void> write_atomic(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes) = 0;

  // Creates `path` and any missing parents; an existing folder is fine.
  virtual FileResult<void> create_folders(const std::filesystem::path& path) = 0;

  // Creates the folder `path` readable by its owner only (0700) from the
  // moment it exists, with any missing parents made as create_folders makes
  // them, and answers whether it made `path`. An existing folder is left as
  // it is (false). The default makes it with create_folders and then sets
  // its mode, for a Files that cannot do better.
  virtual FileResult<bool> create_private_folder(const std::filesystem::path& path);

  // Removes the file or empty folder at `path`. Answers false when nothing
  // had that name.
  virtual FileResult<bool> remove(const std::filesystem::path& path) = 0;

  // Removes `path` and everything under it, and answers false when nothing
  // had that name. A link, in the tree or at `path` itself, is removed as a
  // link and never followed, so nothing outside the tree is touched, even
  // when an entry is swapped for a link while the removal runs (that entry
  // is then refused with an error, not entered). On an error the removal
  // stops, and what it had not reached yet stays. A Files that cannot do so
  // answers std::errc::not_supported.
  virtual FileResult<bool> remove_tree(const std::filesystem::path& path);

  // What is at `path` (links followed), or nothing when no entry has that
  // name. Never opens the file, so it never blocks on a FIFO.
  virtual FileResult<std::optional<FileStat>> stat(const std::filesystem::path& path) = 0;

  // Opens the regular file at `path` (links followed) for reading at any
  // offset; null when it is not a regular file. Opened without blocking, so
  // a FIFO cannot stall the caller. A Files that cannot stream answers
  // std::errc::not_supported.
  virtual FileResult<std::unique_ptr<FileReader>> open_reader(const std::filesystem::path& path);

  // Creates `path` only when no entry has that name (std::errc::file_exists
  // otherwise), with `mode`, for writing at any offset. A Files that cannot
  // stream answers std::errc::not_supported.
  virtual FileResult<std::unique_ptr<FileWriter>> create_writer(const std::filesystem::path& path, FileMode mode);

  // Gives the file at `from` the name `to` only when no entry has that name
  // (std::errc::file_exists otherwise, and `from` stays as it was), then
  // syncs the folder of `to`. Both names lie in one folder. A crash at any
  // instant leaves the whole file under one of the two names (or, where the
  // file system can only link and unlink, under both for a moment); no name
  // ever holds part of it. A Files that cannot move answers
  // std::errc::not_supported.
  virtual FileResult<void> move_new(const std::filesystem::path& from, const std::filesystem::path& to);

  // Makes `path` a new empty file, replacing a file (or link) of that name,
  // and syncs its folder, so that the name survives a crash before any byte
  // is written under it. On failure nothing is left under `path`. A Files
  // that cannot do so answers std::errc::not_supported.
  virtual FileResult<void> create_empty_synced(const std::filesystem::path& path);

  // Writes `bytes` as the whole content of the regular file at `path` (a
  // link or anything but a regular file is refused, never followed), then
  // syncs the file, not its folder, on a thread of its own: the answer comes
  // once the bytes are written, and its wait() once they are synced (a
  // failed sync is answered there). The caller may do other work meanwhile,
  // but nothing may read, move or remove the file before wait() answered.
  // Not atomic: a crash before the sync can leave part of the bytes, so it
  // is for a file whose name was made durable first (create_empty_synced).
  // A Files that cannot do so answers std::errc::not_supported.
  virtual FileResult<PendingSync> overwrite_sync_started(const std::filesystem::path& path,
                                                         std::span<const std::uint8_t> bytes);

  // As move_new, but the folder of `to` is synced on a thread of its own,
  // which nothing waits for; a failure of that sync is not reported. For a
  // move whose loss in a crash is already mended by whoever reads the old
  // name (a document's hidden file, put in place at the next start). The
  // default moves and syncs at once, as move_new does.
  virtual FileResult<void> move_new_sync_later(const std::filesystem::path& from, const std::filesystem::path& to);

  // As move_new, but no folder is synced: for many moves whose folders the
  // caller syncs once at the end (sync_paths), each of which a crash may
  // undo without harm. The default moves and syncs at once, as move_new
  // does.
  virtual FileResult<void> move_new_unsynced(const std::filesystem::path& from, const std::filesystem::path& to);

  // Flushes each file or folder of `paths` to the storage device (its data,
  // or a folder's entries), several at a time from a small pool of threads,
  // and answers once all are done: the failure of the first path in the
  // list that failed, if any. For many files written unsynced that must all
  // be durable before one commit. A Files that cannot sync answers
  // std::errc::not_supported.
  virtual FileResult<void> sync_paths(std::span<const std::filesystem::path> paths);

  // The names of the entries of the folder `path`, in no order ("." and ".."
  // left out). A Files that cannot list answers std::errc::not_supported.
  virtual FileResult<std::vector<std::string>> list_folder(const std::filesystem::path& path);
  // Whether the folder `path` takes new data now: a hidden file of
  // kWriteProbeBytes is written in it (not synced) and removed. Answers the
  // system's refusal (std::errc::read_only_file_system for a disk mounted
  // read-only, std::errc::permission_denied for a folder the user may not
  // write, std::errc::no_space_on_device or a quota's error for a full
  // disk). A Files that cannot tell answers std::errc::not_supported.
  virtual FileResult<void> probe_writable(const std::filesystem::path& path);
  static constexpr std::size_t kWriteProbeBytes = 64 * 1024;
  // Sets the permission bits of the file or folder at `path` (links
  // followed) to `mode`. A Files that cannot answers std::errc::not_supported.
  virtual FileResult<void> set_mode(const std::filesystem::path& path, std::uint32_t mode);
};

// Whether `ec` says that the disk is full (or the user's quota on it).
bool is_disk_full(const std::error_code& ec);
// What a write into `folder` that met a full disk answers: the disk and
// that nothing was written (a write of ours leaves no part behind).
std::string full_disk_text(const std::filesystem::path& folder);

// The real file system of this machine.
Files& real_files();

}  // namespace quorvane::platform
