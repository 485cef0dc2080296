/*
 * Keeps a settings row for a file write while it runs, so that leftovers of a killed write can be
 * found later. begin stores the destination's folder under a fresh key and hands back an object
 * whose destructor deletes that row, so the object has to outlive the write.
 * remove_interrupted_writes reads the rows left over and picks files in those folders by the
 * pattern of their names, not by which write made them, so it must not run while a write is under
 * way.
 */
#include "commands/partial_writes.h"

#include <system_error>
#include <utility>

#include "db/settings.h"
#include "util/uuid.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".qv-";
constexpr std::string_view kSuffix = ".part";

// Takes 32 digits, or 36 characters with dashes at 8, 13, 18 and 23; an upper-case digit fails.
// With both ends a whole name has 41 or 45 characters.
bool is_hex_id(std::string_view id) {
  const bool uuid = id.size() == 36;
  if (!uuid && id.size() != 32) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (uuid && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

fs::path destination_folder(const fs::path& dest) {
  std::error_code ec;
  const fs::path whole = fs::absolute(dest, ec);
  return (ec ? dest : whole).parent_path();
}

bool is_hidden_partial_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  if (name.size() < kPrefix.size() + kSuffix.size()) return false;
  return is_hex_id(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
}

DbResult<WriteInProgress> WriteInProgress::begin(Connection& db, const fs::path& dest, bool record) {
  // The null connection is what tells the destructor there is no row to delete.
  if (!record) return WriteInProgress(nullptr, {});
  std::error_code ec;
  fs::path folder = fs::absolute(dest, ec).parent_path();
  if (ec) folder = dest.parent_path();
  std::string key = std::string(setting_keys::kWriteInProgressPrefix) + new_uuid_v4();
  Bookkeeping bookkeeping(db);
  QV_TRY(upsert_setting(db, key, folder.string()));
  return WriteInProgress(&db, std::move(key));
}

// Emptying the source's pointer leaves one owner, so the moved-from object does not delete the row
// while the write still runs.
WriteInProgress::WriteInProgress(WriteInProgress&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), key_(std::move(other.key_)) {}

WriteInProgress::~WriteInProgress() {
  // A record left behind only sends the next start to look in a folder
  // holding nothing of ours.
  if (db_ == nullptr) return;
  Bookkeeping bookkeeping(*db_);
  (void)delete_setting(*db_, key_);
}

InterruptedWrites remove_interrupted_writes(Connection& db, platform::Files& files) {
  InterruptedWrites out;
  auto records = select_settings_by_prefix(db, setting_keys::kWriteInProgressPrefix);
  if (!records) {
    out.failures.push_back("the writes in progress could not be read: " + records.error().text());
    return out;
  }
  for (const auto& [key, value] : *records) {
    const fs::path folder(value);
    bool visited = true;
    auto names = files.list_folder(folder);
    // A folder that no longer exists counts as visited and loses its row; another error keeps the
    // row for a later try.
    if (!names && names.error().code != std::errc::no_such_file_or_directory) {
      out.failures.push_back(folder.string() + ": " + names.error().text());
      visited = false;
    }
    for (const std::string& name : names ? *names : std::vector<std::string>{}) {
      if (!is_hidden_partial_name(name)) continue;
      auto removed = files.remove(folder / name);
      // A file that cannot be removed does not end the visit: the others are still tried, but the
      // row stays.
      if (!removed) {
        out.failures.push_back((folder / name).string() + ": " + removed.error().text());
        visited = false;
      } else if (*removed) {
        out.removed.push_back(folder / name);
      }
    }
    if (!visited) continue;
    if (auto cleared = delete_setting(db, key); !cleared) out.failures.push_back(cleared.error().text());
  }
  return out;
}

}  // namespace quorvane
