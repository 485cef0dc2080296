#pragma once
// The faulty twin of Files: every call asks the fault counter
// (platform/fault.h, site fault_sites::kFiles) first and, when the counter
// says so, fails with its error (EIO, an input/output error, unless it was
// made with another: ENOSPC for a full disk) naming the path, without
// touching the file system; otherwise it passes the call on to the Files it
// wraps. Counted together with the database seam, one fault loop fails the
// Nth call of either kind. Disarmed, it behaves exactly as the wrapped Files.
//
// Any thread, as the wrapped Files.

#include <cerrno>

#include "platform/files.h"

namespace quorvane::platform {

class FaultyFiles final : public Files {
 public:
  // `inner` must outlive this object; `error` is the errno value a failed
  // call answers.
  explicit FaultyFiles(Files& inner = real_files(), int error = EIO) : inner_(inner), error_(error) {}

  FileResult<BoundedRead> read_bounded(const std::filesystem::path& path, std::size_t max_bytes) override;
  FileResult<BoundedRead> read_stream(const std::filesystem::path& path, const ChunkSink& sink) override;
  FileResult<void> create_exclusive(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes) override;
  // Asks the counter before the file is made and before each piece is
  // written.
  FileResult<void> create_exclusive_streamed(const std::filesystem::path& path, const ChunkSource& next) override;
  FileResult<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
  FileResult<void> create_folders(const std::filesystem::path& path) override;
  FileResult<bool> create_private_folder(const std::filesystem::path& path) override;
  FileResult<bool> remove(const std::filesystem::path& path) override;
  FileResult<bool> remove_tree(const std::filesystem::path& path) override;
  FileResult<std::optional<FileStat>> stat(const std::filesystem::path& path) override;
  FileResult<void> move_new(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FileResult<std::vector<std::string>> list_folder(const std::filesystem::path& path) override;
  FileResult<void> move_new_sync_later(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FileResult<void> create_empty_synced(const std::filesystem::path& path) override;
  FileResult<void> move_new_unsynced(const std::filesystem::path& from, const std::filesystem::path& to) override;
  // Asks the counter once for each path, in order, before any is synced;
  // the first it fails is answered and nothing is synced.
  FileResult<void> sync_paths(std::span<const std::filesystem::path> paths) override;
  FileResult<void> probe_writable(const std::filesystem::path& path) override;
  FileResult<void> set_mode(const std::filesystem::path& path, std::uint32_t mode) override;
  // Asks the counter twice when called, for the write and for the sync, so
  // that a sync's fault falls in the caller's order of calls; a failed sync
  // is answered by wait(), after the real one ended.
  FileResult<PendingSync> overwrite_sync_started(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> bytes) override;
  // The reader and the writer ask the counter before each of their calls
  // too.
  FileResult<std::unique_ptr<FileReader>> open_reader(const std::filesystem::path& path) override;
  FileResult<std::unique_ptr<FileWriter>> create_writer(const std::filesystem::path& path, FileMode mode) override;

 private:
  FileError injected(const std::filesystem::path& path) const;

  Files& inner_;
  int error_;
};

}  // namespace quorvane::platform
