#include "commands/chosen_file.h"

namespace quorvane {

ChosenFile read_chosen_file(platform::Files& files, const std::string& path, std::size_t max_bytes) {
  ChosenFile f;
  // The descriptor is opened first and checked after: a path swapped for a
  // pipe between a check and an open can no longer stall the read.
  auto read = files.read_bounded(path, max_bytes);
  if (!read) {
    f.kind = ChosenFile::Kind::Unreadable;
    f.error = read.error().code;
    return f;
  }
  switch (read->kind) {
    case platform::BoundedRead::Kind::Read:
      f.kind = ChosenFile::Kind::Read;
      f.bytes = std::move(read->bytes);
      f.size = read->size;
      break;
    case platform::BoundedRead::Kind::TooLarge:
      f.kind = ChosenFile::Kind::TooLarge;
      f.size = read->size;
      break;
    case platform::BoundedRead::Kind::NotRegular: f.kind = ChosenFile::Kind::NotRegular; break;
  }
  return f;
}

CommandError chosen_file_error(const ChosenFile& file, const std::string& path) {
  if (file.kind == ChosenFile::Kind::NotRegular) {
    return CommandError::file_rejected("refused: " + path + " is not a regular file");
  }
  return CommandError::io(file.error);
}

}  // namespace quorvane
