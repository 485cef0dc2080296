#pragma once
// Shared fixtures of the storage tests: a temporary folder that is removed
// afterwards, and small readers that go straight to SQLite.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace quorvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Opens `path` without configuring or migrating it.
Connection open_raw(const std::string& path);

// Every row of `sql`, each row's columns as text ("NULL" for NULL, X'..' for
// blobs) joined by "|".
std::vector<std::string> rows_of(Connection& db, const std::string& sql);

// The single integer `sql` answers.
std::int64_t int_of(Connection& db, const std::string& sql);

std::int64_t user_version(Connection& db);

// PRAGMA integrity_check's answer joined, "ok" for a sound file.
std::string integrity(Connection& db);

}  // namespace quorvane::testing
