/*
 * Hands file operations, with their arguments, to a wrapped Files object and returns that object's
 * results unchanged. A test derives from the class, overrides the calls it wants to fail, count or
 * alter, and can still reach the normal behaviour through the base class version. The wrapper
 * keeps no state but the reference to the wrapped object.
 */
#pragma once
// A Files that passes every call on to another, for a test that changes one
// or two calls by overriding them.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quorvane::testing {

// An override catches only calls made on the wrapper. What the inner object calls on itself does
// not come back here, so overriding create_exclusive has no effect on how the inner write_atomic
// does its work.
class ForwardingFiles : public platform::Files {
 public:
  explicit ForwardingFiles(platform::Files& inner = platform::real_files()) : inner_(inner) {}

  platform::FileResult<platform::BoundedRead> read_bounded(const std::filesystem::path& p, std::size_t max) override {
    return inner_.read_bounded(p, max);
  }
  // The sink goes through as it is, so the inner object is given the caller's own sink; an
  // override that wants to see or change chunks must pass on a sink of its own.
  platform::FileResult<platform::BoundedRead> read_stream(const std::filesystem::path& p,
                                                          const platform::ChunkSink& sink) override {
    return inner_.read_stream(p, sink);
  }
  platform::FileResult<void> create_exclusive(const std::filesystem::path& p, std::span<const std::uint8_t> b) override {
    return inner_.create_exclusive(p, b);
  }
  platform::FileResult<void> create_exclusive_streamed(const std::filesystem::path& p,
                                                       const platform::ChunkSource& next) override {
    return inner_.create_exclusive_streamed(p, next);
  }
  platform::FileResult<void> write_atomic(const std::filesystem::path& p, std::span<const std::uint8_t> b) override {
    return inner_.write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const std::filesystem::path& p) override {
    return inner_.create_folders(p);
  }
  platform::FileResult<bool> create_private_folder(const std::filesystem::path& p) override {
    return inner_.create_private_folder(p);
  }
  platform::FileResult<bool> remove(const std::filesystem::path& p) override { return inner_.remove(p); }
  platform::FileResult<std::optional<platform::FileStat>> stat(const std::filesystem::path& p) override {
    return inner_.stat(p);
  }
  // The reader comes from the inner object, so reads through it bypass this class; to affect them,
  // an override must return its own FileReader around it.
  platform::FileResult<std::unique_ptr<platform::FileReader>> open_reader(const std::filesystem::path& p) override {
    return inner_.open_reader(p);
  }
  platform::FileResult<std::unique_ptr<platform::FileWriter>> create_writer(const std::filesystem::path& p,
                                                                            platform::FileMode mode) override {
    return inner_.create_writer(p, mode);
  }
  platform::FileResult<void> move_new(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return inner_.move_new(from, to);
  }
  // The three moves are forwarded separately: overriding move_new alone leaves this one and
  // move_new_unsynced as they are.
  platform::FileResult<void> move_new_sync_later(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) override {
    return inner_.move_new_sync_later(from, to);
  }
  platform::FileResult<void> create_empty_synced(const std::filesystem::path& p) override {
    return inner_.create_empty_synced(p);
  }
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const std::filesystem::path& p,
                                                                     std::span<const std::uint8_t> b) override {
    return inner_.overwrite_sync_started(p, b);
  }
  platform::FileResult<void> move_new_unsynced(const std::filesystem::path& from,
                                              const std::filesystem::path& to) override {
    return inner_.move_new_unsynced(from, to);
  }
  platform::FileResult<void> sync_paths(std::span<const std::filesystem::path> paths) override {
    return inner_.sync_paths(paths);
  }
  platform::FileResult<std::vector<std::string>> list_folder(const std::filesystem::path& p) override {
    return inner_.list_folder(p);
  }
  platform::FileResult<void> probe_writable(const std::filesystem::path& p) override {
    return inner_.probe_writable(p);
  }
  platform::FileResult<void> set_mode(const std::filesystem::path& p, std::uint32_t mode) override {
    return inner_.set_mode(p, mode);
  }

 private:
  // Held by reference and not owned: the inner object must outlive the wrapper, and a copy of the
  // wrapper shares it.
  platform::Files& inner_;
};

}  // namespace quorvane::testing
