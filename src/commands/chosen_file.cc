#include "commands/chosen_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace quorvane {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

ChosenFile unreadable(std::error_code ec) {
  ChosenFile f;
  f.kind = ChosenFile::Kind::Unreadable;
  f.error = ec;
  return f;
}

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

ChosenFile read_chosen_file(const std::string& path, std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return unreadable(ec);
  if (!std::filesystem::is_regular_file(status)) {
    ChosenFile f;
    f.kind = ChosenFile::Kind::NotRegular;
    return f;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return unreadable(ec);
  if (size > max_bytes) {
    ChosenFile f;
    f.kind = ChosenFile::Kind::TooLarge;
    f.size = size;
    return f;
  }

  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return unreadable(last_error());
  // The file may have grown since it was measured: read one byte past the
  // bound to notice, never more.
  ChosenFile f;
  f.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < f.bytes.size()) {
    const std::size_t n = std::fread(f.bytes.data() + got, 1, f.bytes.size() - got, file.get());
    got += n;
    if (n == 0) {
      if (std::ferror(file.get())) return unreadable(last_error());
      break;
    }
  }
  if (got > max_bytes) {
    ChosenFile big;
    big.kind = ChosenFile::Kind::TooLarge;
    const std::uintmax_t now = std::filesystem::file_size(path, ec);
    big.size = ec ? got : std::max<std::uint64_t>(got, now);
    return big;
  }
  f.bytes.resize(got);
  f.size = got;
  f.kind = ChosenFile::Kind::Read;
  return f;
}

CommandError chosen_file_error(const ChosenFile& file, const std::string& path) {
  if (file.kind == ChosenFile::Kind::NotRegular) {
    return CommandError::file_rejected("refused: " + path + " is not a regular file");
  }
  return CommandError::io(file.error);
}

}  // namespace quorvane
