/*
 * Finds the running program's path and arguments, swaps a program file for new bytes, and starts a
 * program anew within the same process. The ProgramImage from running_program is what
 * restart_in_place passes to execv. It has to be taken before replace_program_file runs on that
 * program: once the old file is replaced, Linux reports its path with " (deleted)" appended. The
 * replacement is written beside the old file and renamed over it, so a failed write leaves the old
 * one untouched.
 */
#include "platform/program_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "util/hex.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::strerror(err); }

// Reads a small file of /proc whole; its size is unknown in advance.
Result<std::string, std::string> read_proc_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string("cannot read ") + path + ": " + errno_text(errno));
  std::string out;
  std::array<char, 4096> buf{};
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      return unexpected(std::string("cannot read ") + path + ": " + errno_text(err));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

std::string random_suffix() {
  std::random_device rd;
  std::array<std::uint8_t, 8> bytes{};
  // Keeps the low 8 bits of each draw, 64 bits in all, so a name already taken is very unlikely.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rd());
  return hex_lower(bytes);
}

// Repeats after short writes until all bytes are out. err is set only when the answer is false; an
// empty span succeeds without a write.
bool write_all(int fd, std::span<const std::uint8_t> bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Marks every descriptor from 3 up close-on-exec, one by one, for kernels
// without the ranged call.
void mark_cloexec_one_by_one() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) {
    // Without the listing, the numbers are tried blind; F_GETFD fails for one that is not open,
    // which skips it.
    for (int fd = 3; fd < 65536; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    return;
  }
  while (dirent* e = readdir(d)) {
    const int fd = std::atoi(e->d_name);
    // atoi turns "." and ".." into 0, so they are dropped here along with the standard
    // descriptors.
    if (fd < 3 || (e->d_name[0] < '0' || e->d_name[0] > '9')) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(d);  // its own descriptor was opened close-on-exec
}

}  // namespace

Result<ProgramImage, ProgramFileError> running_program() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return unexpected("cannot find the running program: " + errno_text(errno));
  ProgramImage image;
  image.path = std::string(buf.data(), static_cast<std::size_t>(n));

  auto cmdline = read_proc_file("/proc/self/cmdline");
  if (!cmdline) return unexpected(std::move(cmdline).error());
  // Each argument ends in a zero byte: "app\0--x\0" gives "app" and "--x", and two zeros in a row
  // keep an empty argument. A last piece without a zero is still taken, and the loop then stops.
  std::string_view rest = *cmdline;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    image.arguments.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  // The list must not stay empty, since restart_in_place refuses an image without arguments.
  if (image.arguments.empty()) image.arguments.push_back(image.path.string());
  return image;
}

Result<void, ProgramFileError> replace_program_file(const fs::path& program, std::span<const std::uint8_t> bytes) {
  const std::string shown = program.string();
  struct stat st {};
  if (stat(program.c_str(), &st) != 0) {
    return unexpected("cannot replace the program file " + shown + ": " + errno_text(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return unexpected("cannot replace the program file " + shown + ": it is not a regular file");
  }

  // The new file goes into the same folder because rename cannot cross file systems. For a bare
  // "app" the folder is "." and the name starts with ".app.update-".
  const fs::path folder = program.parent_path().empty() ? fs::path(".") : program.parent_path();
  // Appended piece by piece: GCC 12 warns falsely about chained
  // concatenation at -O3.
  std::string stem = ".";
  stem.append(program.filename().string());
  stem.append(".update-");
  fs::path fresh;
  int fd = -1;
  // A free name is found by trying: an existing entry is never opened.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string name = stem;
    name.append(random_suffix());
    fresh = folder / name;
    fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    // Only a taken name is worth another try; other errors end the loop with fd still negative and
    // errno intact for the message.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return unexpected("cannot create the new program file beside " + shown + ": " + errno_text(errno));
  }

  // Undoes the attempt: closes the descriptor if still open and removes the new file. The caller
  // passes errno by value, before close and unlink here can change it.
  auto fail = [&](std::string_view step, int err) -> Result<void, ProgramFileError> {
    if (fd >= 0) close(fd);
    unlink(fresh.c_str());
    return unexpected("cannot " + std::string(step) + " " + shown + ": " + errno_text(err));
  };
  int err = 0;
  // The mode is set on the descriptor so that the umask cannot narrow it.
  if (fchmod(fd, 0755) != 0) return fail("set the mode of the new program file beside", errno);
  if (!write_all(fd, bytes, err)) return fail("write the new program file beside", err);
  // The data must reach the disk before the rename; otherwise a power cut could leave the
  // program's name on an incomplete file.
  if (fsync(fd) != 0) return fail("sync the new program file beside", errno);
  const int closed = close(fd);
  // Linux releases the descriptor even when close reports an error, so fail must not close it a
  // second time.
  fd = -1;
  if (closed != 0) return fail("write the new program file beside", errno);
  // The name switches in one step from the old file to the new one. A process running the old file
  // keeps it, whereas opening that file for writing would be refused.
  if (rename(fresh.c_str(), program.c_str()) != 0) return fail("put the new program file in place of", errno);

  // The new name is in place; syncing the folder makes it survive a power
  // cut. Its failure changes nothing about the file now running.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

Result<void, ProgramFileError> restart_in_place(const ProgramImage& image) {
  if (image.arguments.empty()) return unexpected(std::string("cannot restart the program: no arguments"));
  std::vector<char*> argv;
  argv.reserve(image.arguments.size() + 1);
  // execv wants pointers to non-const characters but does not change them; image owns the strings
  // throughout the call.
  for (const std::string& a : image.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Descriptors are marked, not closed, so that they are still open if execv fails. 0, 1 and 2
  // pass to the new program.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) mark_cloexec_one_by_one();
  // A successful execv discards this process's memory, and unwritten stdio output with it.
  std::fflush(nullptr);
  // Returns only on failure; on success the process keeps its pid and no destructors run.
  execv(image.path.c_str(), argv.data());
  return unexpected("cannot restart the program " + image.path.string() + ": " + errno_text(errno));
}

}  // namespace quorvane::platform
