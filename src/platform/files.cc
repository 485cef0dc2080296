/*
 * Supplies the fallback behaviour of the Files interface, so that a small implementation need only
 * write the pure virtual calls. A fallback either answers not_supported with a path, or builds the
 * result from other virtual calls, which reach the derived class's overrides. Two helpers for
 * recognising and wording a full disk stand beside them.
 */
#include "platform/files.h"

#include <cerrno>

namespace quorvane::platform {

bool is_disk_full(const std::error_code& ec) {
  // std::errc has no name for a used-up quota, so EDQUOT is compared by number, and only in the
  // generic category, where the value is known to be an errno.
  return ec == std::errc::no_space_on_device || (ec.category() == std::generic_category() && ec.value() == EDQUOT);
}

std::string full_disk_text(const std::filesystem::path& folder) {
  return "the disk holding " + folder.string() + " is full; nothing was written";
}

// A Files made for one test or one purpose need not stream; it says so
// instead of pretending.
FileResult<std::unique_ptr<FileReader>> Files::open_reader(const std::filesystem::path& path) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<void> Files::create_exclusive_streamed(const std::filesystem::path& path, const ChunkSource& next) {
  std::vector<std::uint8_t> bytes;
  for (std::span<const std::uint8_t> piece;;) {
    // Nothing has been created yet, so a stop leaves no file to remove. An existing `path` is
    // likewise noticed only after the source has been read to its end.
    if (!next(piece)) return unexpected(FileError{std::make_error_code(std::errc::operation_canceled), path});
    if (piece.empty()) break;
    // Copied at once, since a piece is valid only until the next call of the source. If the first
    // piece is empty, the result is an empty file.
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return create_exclusive(path, bytes);
}

FileResult<bool> Files::remove_tree(const std::filesystem::path& path) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<std::unique_ptr<FileWriter>> Files::create_writer(const std::filesystem::path& path, FileMode) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<void> Files::move_new(const std::filesystem::path& from, const std::filesystem::path&) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), from});
}

FileResult<void> Files::move_new_sync_later(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Syncing at once is slower but promises more than the caller asked for, and a sync failure is
  // reported here.
  return move_new(from, to);
}

FileResult<void> Files::create_empty_synced(const std::filesystem::path& path) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<PendingSync> Files::overwrite_sync_started(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t>) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<void> Files::move_new_unsynced(const std::filesystem::path& from, const std::filesystem::path& to) {
  return move_new(from, to);
}

FileResult<void> Files::sync_paths(std::span<const std::filesystem::path> paths) {
  // No paths means nothing to sync, which is a success; it also keeps front() below from being
  // called on an empty span.
  if (paths.empty()) return {};
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), paths.front()});
}

FileResult<std::vector<std::string>> Files::list_folder(const std::filesystem::path& path) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<void> Files::probe_writable(const std::filesystem::path& path) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

FileResult<bool> Files::create_private_folder(const std::filesystem::path& path) {
  // Must come before create_folders(), which does not tell a new folder from an old one. A failed
  // look ends the call before anything is made.
  QV_ASSIGN_OR_RETURN(const std::optional<FileStat> before, stat(path));
  QV_TRY(create_folders(path));
  if (before) return false;
  // A Files without permission bits answers not_supported from set_mode(), and the folder still
  // counts as made; any other error is passed to the caller.
  if (FileResult<void> set = set_mode(path, 0700); !set && set.error().code != std::errc::not_supported) {
    return unexpected(std::move(set).error());
  }
  return true;
}

FileResult<void> Files::set_mode(const std::filesystem::path& path, std::uint32_t) {
  return unexpected(FileError{std::make_error_code(std::errc::not_supported), path});
}

}  // namespace quorvane::platform
