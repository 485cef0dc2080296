#pragma once
// The running program as a file on disk: where it is, how it was started,
// replacing that file with a new release and starting it again in place.
// Only the updater uses these; they are the one place it touches the
// operating system's process and file calls.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane::platform {

// Why the running program could not be found, replaced or started again:
// the step and the system's reason, which the updater passes on in its own
// words. No caller decides by a kind.
using ProgramFileError = TextError<struct ProgramFileErrorTag>;

// A program file and the argument vector it is started with (the first
// argument is the name it was called by).
struct ProgramImage {
  std::filesystem::path path;
  std::vector<std::string> arguments;
};

// The running program: its file (links resolved) and its own arguments.
// Read it before the file is replaced: afterwards the system names the old
// file as deleted. Any thread.
Result<ProgramImage, ProgramFileError> running_program();

// Replaces the file at `program` with `bytes`: they are written to a new
// file beside it (created exclusively, never over an existing entry, mode
// 0755), synced, and renamed over `program`; the folder is synced after.
// A reader sees the old program or the new one, never a half. On any error
// the new file is removed, `program` is as it was, and the answer is the
// system's text naming the step that failed. Any thread.
Result<void, ProgramFileError> replace_program_file(const std::filesystem::path& program,
                                                    std::span<const std::uint8_t> bytes);

// Starts `image` in place of this process: every descriptor but standard
// input, output and error is marked close-on-exec first, so that nothing
// this process holds (its single-instance lock included) passes to the new
// one, then the process image is replaced. Returns only on failure, with
// the system's text; the running program then goes on as it was.
Result<void, ProgramFileError> restart_in_place(const ProgramImage& image);

}  // namespace quorvane::platform
