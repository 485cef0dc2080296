/*
 * Wraps another Files so that a test can make a chosen call fail. A method puts its question to
 * the shared fault counter before it delegates; on a hit it returns an error built here and inner_
 * is not reached. Some work outlasts that first question: opened readers and writers are wrapped
 * so that their later calls count too, a streamed write asks again per piece, and a started sync
 * has its outcome decided up front but delivered by wait(). Adding or dropping a check shifts the
 * number of every later call in a fault loop.
 */
#include "platform/faulty_files.h"

#include <cerrno>
#include <future>
#include <memory>
#include <utility>

#include "platform/fault.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// The generic category makes the errno value comparable with std::errc: the default EIO equals
// std::errc::io_error, and a wrapper made with ENOSPC gives an error that is_disk_full() accepts.
FileError injected_error(const fs::path& path, int error) {
  return FileError{std::error_code(error, std::generic_category()), path};
}

// Keeps its own copy of the path, since a read can fail long after open_reader() returned. With
// nth = 3 and no other counted calls, the open is call 1, the first read_at() call 2, and the
// second read_at() fails.
class FaultyReader final : public FileReader {
 public:
  FaultyReader(std::unique_ptr<FileReader> inner, fs::path path, int error)
      : inner_(std::move(inner)), path_(std::move(path)), error_(error) {}
  // Not counted, because a plain number leaves no way to answer an error.
  std::uint64_t size() const override { return inner_->size(); }
  FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (fault_check(fault_sites::kFiles)) return unexpected(injected_error(path_, error_));
    return inner_->read_at(offset, out);
  }

 private:
  std::unique_ptr<FileReader> inner_;
  fs::path path_;
  int error_;
};

class FaultyWriter final : public FileWriter {
 public:
  FaultyWriter(std::unique_ptr<FileWriter> inner, fs::path path, int error)
      : inner_(std::move(inner)), path_(std::move(path)), error_(error) {}
  FileResult<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (fault_check(fault_sites::kFiles)) return unexpected(injected_error(path_, error_));
    return inner_->write_at(offset, bytes);
  }
  // An injected failure never reaches the inner keep(), so `dest` stays as it was and the unkept
  // file is removed when this object, and inner_ with it, is destroyed. The error names `dest`,
  // not the path being written.
  FileResult<void> keep(const fs::path& dest) override {
    if (fault_check(fault_sites::kFiles)) return unexpected(injected_error(dest, error_));
    return inner_->keep(dest);
  }

 private:
  std::unique_ptr<FileWriter> inner_;
  fs::path path_;
  int error_;
};

}  // namespace

FileError FaultyFiles::injected(const fs::path& path) const { return injected_error(path, error_); }

FileResult<std::unique_ptr<FileReader>> FaultyFiles::open_reader(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  QV_ASSIGN_OR_RETURN(std::unique_ptr<FileReader> opened, inner_.open_reader(path));
  // Null is a successful answer (not a regular file), so it is handed on as null; a wrapper around
  // it would look like an open reader and crash on its first use.
  if (opened == nullptr) return std::unique_ptr<FileReader>();
  return std::unique_ptr<FileReader>(std::make_unique<FaultyReader>(std::move(opened), path, error_));
}

FileResult<std::unique_ptr<FileWriter>> FaultyFiles::create_writer(const fs::path& path, FileMode mode) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  QV_ASSIGN_OR_RETURN(std::unique_ptr<FileWriter> writer, inner_.create_writer(path, mode));
  return std::unique_ptr<FileWriter>(std::make_unique<FaultyWriter>(std::move(writer), path, error_));
}

FileResult<BoundedRead> FaultyFiles::read_bounded(const fs::path& path, std::size_t max_bytes) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.read_bounded(path, max_bytes);
}

FileResult<BoundedRead> FaultyFiles::read_stream(const fs::path& path, const ChunkSink& sink) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.read_stream(path, sink);
}

FileResult<void> FaultyFiles::create_exclusive(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.create_exclusive(path, bytes);
}

FileResult<void> FaultyFiles::create_exclusive_streamed(const fs::path& path, const ChunkSource& next) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  // Tells an injected stop apart from the source's own: both reach the inner call as false from
  // the callback.
  bool faulted = false;
  auto result = inner_.create_exclusive_streamed(path, [&](std::span<const std::uint8_t>& piece) {
    if (!next(piece)) return false;
    // The empty piece that marks the end writes nothing and is not counted. A file of two pieces
    // thus makes three counted calls, one for the creation and two for the pieces; with nth = 3
    // the first piece is passed on and the second is refused.
    if (!piece.empty() && fault_check(fault_sites::kFiles)) {
      faulted = true;
      return false;
    }
    return true;
  });
  // Stopping the inner write lets it remove the partial file, but it then answers
  // operation_canceled; the injected error takes the place of that answer.
  if (faulted) return unexpected(injected(path));
  return result;
}

FileResult<void> FaultyFiles::write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.write_atomic(path, bytes);
}

FileResult<void> FaultyFiles::create_folders(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.create_folders(path);
}

// Counts as one call, however many steps the wrapped object takes: those it makes on itself, such
// as stat() and set_mode() in the default version, do not pass through this wrapper.
FileResult<bool> FaultyFiles::create_private_folder(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.create_private_folder(path);
}

FileResult<bool> FaultyFiles::remove(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.remove(path);
}

FileResult<bool> FaultyFiles::remove_tree(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.remove_tree(path);
}

FileResult<std::optional<FileStat>> FaultyFiles::stat(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.stat(path);
}

// The injected error names the destination, as in the other two moves below.
FileResult<void> FaultyFiles::move_new(const fs::path& from, const fs::path& to) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(to));
  return inner_.move_new(from, to);
}

FileResult<std::vector<std::string>> FaultyFiles::list_folder(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.list_folder(path);
}

FileResult<void> FaultyFiles::move_new_sync_later(const fs::path& from, const fs::path& to) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(to));
  return inner_.move_new_sync_later(from, to);
}

FileResult<void> FaultyFiles::move_new_unsynced(const fs::path& from, const fs::path& to) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(to));
  return inner_.move_new_unsynced(from, to);
}

FileResult<void> FaultyFiles::sync_paths(std::span<const fs::path> paths) {
  // With three paths and nth = 3, the first two pass the check, the third is answered as failed,
  // and inner_ has synced none of them. An empty list asks nothing and goes straight on.
  for (const fs::path& path : paths) {
    if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  }
  return inner_.sync_paths(paths);
}

FileResult<void> FaultyFiles::create_empty_synced(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.create_empty_synced(path);
}

FileResult<PendingSync> FaultyFiles::overwrite_sync_started(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  // Asked before the write starts, so the sync's number follows directly on the write's, whatever
  // the caller does before wait(). If the real write then fails, its own error is returned and
  // this answer is dropped.
  const bool sync_fails = fault_check(fault_sites::kFiles);
  QV_ASSIGN_OR_RETURN(PendingSync started, inner_.overwrite_sync_started(path, bytes));
  if (!sync_fails) return started;
  // The closure owns the real sync and a copy of the error, so neither depends on the caller's
  // arguments. It waits for the real sync first, because the caller may move or remove the file
  // once wait() has answered.
  auto failed = [inner = std::move(started), error = injected(path)]() mutable -> FileResult<void> {
    (void)inner.wait();
    return unexpected(error);
  };
  // Deferred, so no extra thread is started: the closure runs inside wait(), or inside the
  // PendingSync destructor, which waits as well.
  return PendingSync(std::async(std::launch::deferred, std::move(failed)));
}

FileResult<void> FaultyFiles::probe_writable(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.probe_writable(path);
}

FileResult<void> FaultyFiles::set_mode(const fs::path& path, std::uint32_t mode) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.set_mode(path, mode);
}

}  // namespace quorvane::platform
