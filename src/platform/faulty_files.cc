#include "platform/faulty_files.h"

#include <cerrno>

#include "platform/fault.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// The failure a faulty call answers: what a failing disk would give.
FileError injected(const fs::path& path) { return FileError{std::error_code(EIO, std::generic_category()), path}; }

}  // namespace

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

FileResult<void> FaultyFiles::write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.write_atomic(path, bytes);
}

FileResult<void> FaultyFiles::create_folders(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.create_folders(path);
}

FileResult<bool> FaultyFiles::remove(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.remove(path);
}

FileResult<std::optional<FileStat>> FaultyFiles::stat(const fs::path& path) {
  if (fault_check(fault_sites::kFiles)) return unexpected(injected(path));
  return inner_.stat(path);
}

}  // namespace quorvane::platform
