#pragma once
// Reading a file that the page names (an image the user picked). Only a
// regular file is read, and never more than a bound, so that a path to a
// device, a pipe or a huge file cannot stall the command or fill memory.
// The file is read before the command takes the database mutex; what the
// read found is kept and answered in the order the command's refusals come.
//
// Any thread; touches nothing but the file, through the Files it is given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "app/error.h"
#include "platform/files.h"
#include "util/result.h"

namespace quorvane {

// What reading a chosen file found.
struct ChosenFile {
  enum class Kind : std::uint8_t {
    Read,         // `bytes` holds the whole file
    TooLarge,     // the file is larger than the bound; `size` is its size
    Unreadable,   // the system refused; `error` says why
    NotRegular,   // a folder, device, pipe or socket: not read at all
  };

  Kind kind = Kind::Unreadable;
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
  std::error_code error;
};

// Reads the file at `path` (symbolic links followed) when it is a regular
// file of at most `max_bytes`; never reads more than `max_bytes` + 1 bytes.
// The path is opened without blocking and what the descriptor names is
// checked, so a pipe or device never stalls the read, whatever the path
// named a moment before. A path holding a NUL character is Unreadable
// (invalid argument): it is never cut short to name another file.
ChosenFile read_chosen_file(platform::Files& files, const std::string& path, std::size_t max_bytes);

// The command error of a file that could not be read: Io with the system's
// message for Unreadable, a refusal naming the path for NotRegular. Only for
// those two kinds.
CommandError chosen_file_error(const ChosenFile& file, const std::string& path);

}  // namespace quorvane
