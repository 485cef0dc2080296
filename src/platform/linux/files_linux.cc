#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "util/uuid.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

FileError error_at(const fs::path& path, int err) {
  return FileError{std::error_code(err != 0 ? err : EIO, std::generic_category()), path};
}

FileError last_error_at(const fs::path& path) { return error_at(path, errno); }

// A path holding a NUL would be cut short at it by every system call (so
// "/x/ok.png\0.svg" would name "/x/ok.png"); it names no file.
FileResult<void> check_no_nul(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return unexpected(error_at(path, EINVAL));
  return {};
}

// Syncs the folder holding `path`, so that a name made or removed in it
// survives a crash.
int sync_folder_of(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int err = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  return err;
}

// Flushes a file's data, or a folder's entries, to the device. Opened
// without blocking, so a FIFO put under the name cannot stall the sync.
int sync_one(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// Closes a descriptor on every road out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, answering the close's own error (0 when fine).
  int close_now() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }
  // Hands the descriptor over; closing it is then the taker's.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens for reading without blocking (a FIFO with no writer would otherwise
// hang the open) and answers the descriptor when it is a regular file.
FileResult<std::optional<int>> open_regular(const fs::path& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return unexpected(last_error_at(path));
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(error_at(path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::optional<int>{};
  }
  return std::optional<int>{fd};
}

// Reads into `sink` until end of file or until more than `limit` bytes came.
FileResult<std::uint64_t> pump(int fd, const fs::path& path, std::uint64_t limit,
                               const ChunkSink& sink) {
  std::array<std::uint8_t, 64 * 1024> buf{};
  std::uint64_t total = 0;
  while (total <= limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), limit - total + 1));
    const ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error_at(path));
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    sink(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)));
  }
  return total;
}

Result<void, int> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

class LinuxReader final : public FileReader {
 public:
  LinuxReader(int fd, std::uint64_t size, fs::path path) : fd_(fd), size_(size), path_(std::move(path)) {}
  std::uint64_t size() const override { return size_; }
  FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return unexpected(last_error_at(path_));
    }
  }

 private:
  Fd fd_;
  std::uint64_t size_;
  fs::path path_;
};

class LinuxWriter final : public FileWriter {
 public:
  LinuxWriter(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~LinuxWriter() override {
    if (!kept_) {
      if (fd_ >= 0) ::close(fd_);
      ::unlink(path_.c_str());
    }
  }
  FileResult<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return unexpected(last_error_at(path_));
      }
      if (n == 0) return unexpected(error_at(path_, EIO));
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  FileResult<void> keep(const fs::path& dest) override {
    if (kept_) return unexpected(error_at(path_, EBADF));
    int err = ::fsync(fd_) == 0 ? 0 : errno;
    const int close_err = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (err == 0) err = close_err;
    if (err == 0 && ::rename(path_.c_str(), dest.c_str()) != 0) err = errno;
    if (err != 0) return unexpected(error_at(dest, err));
    kept_ = true;
    (void)sync_folder_of(dest);
    return {};
  }

 private:
  int fd_;
  fs::path path_;
  bool kept_ = false;
};

// Gives `from` the name `to` only when no entry has that name.
FileResult<void> rename_new(const fs::path& from, const fs::path& to) {
  QV_TRY(check_no_nul(from));
  QV_TRY(check_no_nul(to));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    // A file system without the no-replace rename still refuses a taken
    // name to link(); for a moment both names hold the same file.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return unexpected(error_at(to, err));
    if (::link(from.c_str(), to.c_str()) != 0) return unexpected(last_error_at(to));
    if (::unlink(from.c_str()) != 0) {
      const int unlink_err = errno;
      ::unlink(to.c_str());
      return unexpected(error_at(from, unlink_err));
    }
  }
  return {};
}

// The names `listing` holds ("." and ".." left out), closing it.
Result<std::vector<std::string>, int> read_names(DIR* listing) {
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  ::closedir(listing);
  if (err != 0) return unexpected(err);
  return names;
}

// Empties the folder open at `dir` (named `path` in errors). Every entry is
// looked at without following it, and a folder is entered through its own
// descriptor opened without following a link, so a link is only ever
// unlinked and an entry swapped for one meanwhile is refused, not entered.
FileResult<void> remove_entries(int dir, const fs::path& path) {
  // The listing reads through a copy of the descriptor, which it closes.
  const int listed = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return unexpected(last_error_at(path));
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    const int err = errno;
    ::close(listed);
    return unexpected(error_at(path, err));
  }
  auto names = read_names(listing);
  if (!names) return unexpected(error_at(path, names.error()));
  for (const std::string& name : *names) {
    const fs::path at = path / name;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return unexpected(last_error_at(at));
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (folder) {
      const int raw = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (raw < 0) return unexpected(last_error_at(at));
      Fd child(raw);
      QV_TRY(remove_entries(child.get(), at));
    }
    if (::unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      return unexpected(last_error_at(at));
    }
  }
  return {};
}

class LinuxFiles final : public Files {
 public:
  FileResult<BoundedRead> read_bounded(const fs::path& path, std::size_t max_bytes) override {
    QV_TRY(check_no_nul(path));
    struct stat st {};
    QV_ASSIGN_OR_RETURN(const std::optional<int> opened, open_regular(path, st));
    BoundedRead out;
    if (!opened) return out;
    Fd fd(*opened);
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
      out.kind = BoundedRead::Kind::TooLarge;
      out.size = static_cast<std::uint64_t>(st.st_size);
      return out;
    }
    QV_ASSIGN_OR_RETURN(const std::uint64_t got,
                        pump(fd.get(), path, max_bytes, [&](std::span<const std::uint8_t> piece) {
                          out.bytes.insert(out.bytes.end(), piece.begin(), piece.end());
                        }));
    if (got > max_bytes) {
      out.kind = BoundedRead::Kind::TooLarge;
      out.bytes.clear();
      out.bytes.shrink_to_fit();
      out.size = got;
      return out;
    }
    out.kind = BoundedRead::Kind::Read;
    out.size = got;
    return out;
  }

  FileResult<BoundedRead> read_stream(const fs::path& path, const ChunkSink& sink) override {
    QV_TRY(check_no_nul(path));
    struct stat st {};
    QV_ASSIGN_OR_RETURN(const std::optional<int> opened, open_regular(path, st));
    BoundedRead out;
    if (!opened) return out;
    Fd fd(*opened);
    QV_ASSIGN_OR_RETURN(const std::uint64_t got,
                        pump(fd.get(), path, UINT64_MAX - 1, sink));
    out.kind = BoundedRead::Kind::Read;
    out.size = got;
    return out;
  }

  FileResult<void> create_exclusive(const fs::path& path, std::span<const std::uint8_t> bytes) override {
    bool given = false;
    return create_exclusive_streamed(path, [&](std::span<const std::uint8_t>& piece) {
      piece = given ? std::span<const std::uint8_t>() : bytes;
      given = true;
      return true;
    });
  }

  FileResult<void> create_exclusive_streamed(const fs::path& path, const ChunkSource& next) override {
    QV_TRY(check_no_nul(path));
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (raw < 0) return unexpected(last_error_at(path));
    Fd fd(raw);
    int err = 0;
    for (std::span<const std::uint8_t> piece;;) {
      if (!next(piece)) {
        err = ECANCELED;
        break;
      }
      if (piece.empty()) break;
      if (auto written = write_all(fd.get(), piece); !written) {
        err = written.error();
        break;
      }
    }
    const int close_err = fd.close_now();
    if (err == 0) err = close_err;
    if (err != 0) {
      ::unlink(path.c_str());
      return unexpected(error_at(path, err));
    }
    return {};
  }

  FileResult<void> write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) override {
    QV_TRY(check_no_nul(path));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::path temp = folder / (".qv-" + new_uuid_v4() + ".part");
    const int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (raw < 0) return unexpected(last_error_at(temp));
    Fd fd(raw);
    auto written = write_all(fd.get(), bytes);
    int err = written ? 0 : written.error();
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    const int close_err = fd.close_now();
    if (err == 0) err = close_err;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
      ::unlink(temp.c_str());
      return unexpected(error_at(path, err));
    }
    // The rename is durable once the folder's entry is; a folder that cannot
    // be synced still holds the new file, so that failure is not reported.
    (void)sync_folder_of(path);
    return {};
  }

  FileResult<void> create_folders(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return unexpected(FileError{ec, path});
    return {};
  }

  // The folder itself is made with its mode, not made and then narrowed,
  // so it is never open to others for a moment.
  FileResult<bool> create_private_folder(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    const fs::path folder = path.has_filename() ? path : path.parent_path();
    if (folder.has_parent_path() && folder.parent_path() != folder) {
      std::error_code ec;
      fs::create_directories(folder.parent_path(), ec);
      if (ec) return unexpected(FileError{ec, folder.parent_path()});
    }
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return unexpected(last_error_at(folder));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return unexpected(last_error_at(folder));
    if (!S_ISDIR(st.st_mode)) return unexpected(error_at(folder, ENOTDIR));
    return false;
  }

  FileResult<bool> remove(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    if (ec) return unexpected(FileError{ec, path});
    return removed;
  }

  FileResult<bool> remove_tree(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    // "x/" would follow a link named x; the tree is the entry itself.
    const fs::path top = path.has_filename() ? path : path.parent_path();
    struct stat st {};
    if (::lstat(top.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return false;
      return unexpected(last_error_at(top));
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (folder) {
      const int raw = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (raw < 0) return unexpected(last_error_at(top));
      Fd dir(raw);
      QV_TRY(remove_entries(dir.get(), top));
    }
    if (::unlinkat(AT_FDCWD, top.c_str(), folder ? AT_REMOVEDIR : 0) != 0) return unexpected(last_error_at(top));
    return true;
  }

  FileResult<std::unique_ptr<FileReader>> open_reader(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    struct stat st {};
    QV_ASSIGN_OR_RETURN(const std::optional<int> opened, open_regular(path, st));
    if (!opened) return std::unique_ptr<FileReader>();
    return std::unique_ptr<FileReader>(
        std::make_unique<LinuxReader>(*opened, static_cast<std::uint64_t>(st.st_size), path));
  }

  FileResult<std::unique_ptr<FileWriter>> create_writer(const fs::path& path, FileMode mode) override {
    QV_TRY(check_no_nul(path));
    const mode_t bits = mode == FileMode::Private ? 0600 : 0644;
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits);
    if (raw < 0) return unexpected(last_error_at(path));
    // The umask may only take bits away, but a private file must not have
    // gained any: set them exactly.
    if (::fchmod(raw, bits) != 0) {
      const int err = errno;
      ::close(raw);
      ::unlink(path.c_str());
      return unexpected(error_at(path, err));
    }
    return std::unique_ptr<FileWriter>(std::make_unique<LinuxWriter>(raw, path));
  }

  FileResult<void> move_new(const fs::path& from, const fs::path& to) override {
    QV_TRY(rename_new(from, to));
    // The file holds its new name; a folder that cannot be synced is
    // reported, since the name may then not survive a crash.
    if (const int err = sync_folder_of(to); err != 0) return unexpected(error_at(to, err));
    return {};
  }

  FileResult<void> move_new_sync_later(const fs::path& from, const fs::path& to) override {
    QV_TRY(rename_new(from, to));
    auto sync = [to] { (void)sync_folder_of(to); };
    try {
      std::thread(sync).detach();
    } catch (const std::system_error&) {
      sync();
    }
    return {};
  }

  FileResult<void> create_empty_synced(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    // What held the name is removed, not opened: a link there is never
    // followed to truncate the file it points at.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return unexpected(last_error_at(path));
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (raw < 0) return unexpected(last_error_at(path));
    int err = ::close(raw) == 0 ? 0 : errno;
    if (err == 0) err = sync_folder_of(path);
    if (err != 0) {
      ::unlink(path.c_str());
      return unexpected(error_at(path, err));
    }
    return {};
  }

  FileResult<PendingSync> overwrite_sync_started(const fs::path& path, std::span<const std::uint8_t> bytes) override {
    QV_TRY(check_no_nul(path));
    // Without blocking, so that a FIFO put under the name cannot stall the
    // caller; it is refused below with anything else not a regular file.
    const int raw = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (raw < 0) return unexpected(last_error_at(path));
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(last_error_at(path));
    if (!S_ISREG(st.st_mode)) return unexpected(error_at(path, EINVAL));
    int err = ::ftruncate(fd.get(), 0) == 0 ? 0 : errno;
    if (err == 0) {
      auto written = write_all(fd.get(), bytes);
      err = written ? 0 : written.error();
    }
    if (err != 0) return unexpected(error_at(path, err));
    // The sync owns the descriptor from here and closes it.
    auto sync = [fd = fd.release(), path]() -> FileResult<void> {
      int e = ::fsync(fd) == 0 ? 0 : errno;
      const int close_err = ::close(fd) == 0 ? 0 : errno;
      if (e == 0) e = close_err;
      if (e != 0) return unexpected(error_at(path, e));
      return {};
    };
    try {
      return PendingSync(std::async(std::launch::async, sync));
    } catch (const std::system_error&) {
      // No thread to be had: the sync is made when it is waited for.
      return PendingSync(std::async(std::launch::deferred, sync));
    }
  }

  FileResult<void> move_new_unsynced(const fs::path& from, const fs::path& to) override {
    return rename_new(from, to);
  }

  FileResult<void> sync_paths(std::span<const fs::path> paths) override {
    for (const fs::path& path : paths) QV_TRY(check_no_nul(path));
    // Each sync mostly waits for the device, so a few at once overlap
    // their waits; more would only queue on the same device.
    constexpr std::size_t kSyncThreads = 4;
    std::vector<int> errors(paths.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
        errors[i] = sync_one(paths[i]);
      }
    };
    std::vector<std::thread> pool;
    const std::size_t wanted = std::min(kSyncThreads, paths.size());
    for (std::size_t t = 1; t < wanted; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads, the same work
      }
    }
    work();
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (errors[i] != 0) return unexpected(error_at(paths[i], errors[i]));
    }
    return {};
  }

  FileResult<std::vector<std::string>> list_folder(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return unexpected(last_error_at(path));
    auto names = read_names(dir);
    if (!names) return unexpected(error_at(path, names.error()));
    return std::move(names).value();
  }

  FileResult<std::optional<FileStat>> stat(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileStat>{};
      return unexpected(last_error_at(path));
    }
    FileStat out;
    out.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    out.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return std::optional<FileStat>{out};
  }

  FileResult<void> probe_writable(const fs::path& path) override {
    QV_TRY(check_no_nul(path));
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return unexpected(last_error_at(path));
    if ((vfs.f_flag & ST_RDONLY) != 0) return unexpected(error_at(path, EROFS));
    const fs::path probe = path / (".qv-write-probe-" + new_uuid_v4());
    const int raw = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (raw < 0) return unexpected(last_error_at(path));
    Fd fd(raw);
    const std::vector<std::uint8_t> zeros(kWriteProbeBytes, 0);
    auto written = write_all(fd.get(), zeros);
    int err = written ? 0 : written.error();
    // Not synced: the probe is on the way of every start, and a disk that
    // finds itself full only when syncing fails SQLite's open, which the
    // caller then asks about again.
    const int close_err = fd.close_now();
    if (err == 0) err = close_err;
    ::unlink(probe.c_str());
    if (err != 0) return unexpected(error_at(path, err));
    return {};
  }

  FileResult<void> set_mode(const fs::path& path, std::uint32_t mode) override {
    QV_TRY(check_no_nul(path));
    if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) return unexpected(last_error_at(path));
    return {};
  }
};

}  // namespace

Files& real_files() {
  static LinuxFiles files;
  return files;
}

}  // namespace quorvane::platform
