#pragma once
// A stand-in for the desktop's opener that starts nothing: every call is
// written as one JSON line to a log ({"call":"open","path":...}, share
// calls with their "title"), and the calls of the kinds named as failing
// answer a failure. Like a desktop without a share sheet, share always
// answers "not available". The test tool and the command tests use it, so
// that no real viewer, file manager or printer is ever started.
//
// Any thread; lines of concurrent calls never interleave.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opener.h"

namespace quorvane::testing {

class RecordingOpener final : public platform::Opener {
 public:
  // Kinds: "open", "reveal", "print". An empty log path keeps the lines in
  // memory only.
  explicit RecordingOpener(std::filesystem::path log = {}, std::set<std::string> failing = {});

  platform::OpenerResult open_path(const std::filesystem::path& path) override;
  platform::OpenerResult reveal_item(const std::filesystem::path& path) override;
  platform::OpenerResult print_file(const std::filesystem::path& path) override;
  platform::OpenerResult share_file(const std::filesystem::path& path, std::string_view title) override;

  // The lines written so far.
  std::vector<std::string> lines() const;
  void fail(std::set<std::string> kinds);

  // What a failing call of each kind answers.
  static std::string failure_text(std::string_view kind);

 private:
  platform::OpenerResult record(std::string_view kind, const std::filesystem::path& path,
                                const std::string* title);

  mutable std::mutex mutex_;
  std::filesystem::path log_path_;
  std::ofstream log_;
  std::set<std::string> failing_;
  std::vector<std::string> lines_;
};

}  // namespace quorvane::testing
