/*
 * Turns opener calls into JSON lines, kept in memory and also appended to a file when a log path
 * was given. The four overrides just pass their kind to record(), which stores the line first and
 * then picks the answer. One mutex guards the lines, the log stream and the set of failing kinds,
 * so fail() can change the answers between calls.
 */
#include "commands/recording_opener.h"

#include "json/json.h"

namespace quorvane::testing {

RecordingOpener::RecordingOpener(std::filesystem::path log, std::set<std::string> failing)
    : log_path_(std::move(log)), failing_(std::move(failing)) {
  if (!log_path_.empty()) log_.open(log_path_, std::ios::binary | std::ios::app);
}

std::string RecordingOpener::failure_text(std::string_view kind) {
  if (kind == "print") return platform::print_verb_failure(1);
  return "the test opener refused to " + std::string(kind);
}

platform::OpenerResult RecordingOpener::record(std::string_view kind, const std::filesystem::path& path,
                                               const std::string* title) {
  std::string line;
  json::Writer w(line);
  w.begin_object();
  w.key("call");
  w.string(kind);
  w.key("path");
  w.string(path.string());
  // A null title leaves the key out, while an empty one is still written as "title":"".
  if (title != nullptr) {
    w.key("title");
    w.string(*title);
  }
  w.end_object();
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  // Flushed per line, so a reader of the log sees the call once it has returned.
  if (log_.is_open()) log_ << line << '\n' << std::flush;
  // Tested before failing_, so naming "share" there changes nothing; the line is already recorded,
  // as for failing kinds.
  if (kind == "share") return unexpected(platform::OpenError(std::string(platform::kShareNotAvailable)));
  if (failing_.contains(std::string(kind))) return unexpected(platform::OpenError(failure_text(kind)));
  return {};
}

platform::OpenerResult RecordingOpener::open_path(const std::filesystem::path& path) {
  return record("open", path, nullptr);
}
platform::OpenerResult RecordingOpener::reveal_item(const std::filesystem::path& path) {
  return record("reveal", path, nullptr);
}
platform::OpenerResult RecordingOpener::print_file(const std::filesystem::path& path) {
  return record("print", path, nullptr);
}
platform::OpenerResult RecordingOpener::share_file(const std::filesystem::path& path, std::string_view title) {
  const std::string t(title);
  return record("share", path, &t);
}

std::vector<std::string> RecordingOpener::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void RecordingOpener::fail(std::set<std::string> kinds) {
  std::lock_guard lock(mutex_);
  // Replaces the earlier set instead of adding to it.
  failing_ = std::move(kinds);
}

}  // namespace quorvane::testing
