#pragma once
// The key-value table `settings`.
//
// Each function runs one statement and opens no transaction of its own; a
// caller that writes several keys together holds a transaction or savepoint
// around them. All take the locked connection. A failed write leaves the
// table as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// Every key the program uses. Each belongs to the part of the program that
// gives it meaning; they are gathered here so no two parts use one key for
// different things.
namespace setting_keys {
inline constexpr std::string_view kPinHash = "pin_hash";
inline constexpr std::string_view kPinSalt = "pin_salt";
inline constexpr std::string_view kPinFailures = "pin_failures";
inline constexpr std::string_view kLockUntil = "lock_until";
inline constexpr std::string_view kBiometricEnabled = "biometric_enabled";
inline constexpr std::string_view kUiLanguage = "ui_language";
inline constexpr std::string_view kUiZoom = "ui_zoom";
inline constexpr std::string_view kCloseChoice = "close_choice";
inline constexpr std::string_view kQuickLinks = "quick_links";
inline constexpr std::string_view kActiveProfile = "active_profile";
inline constexpr std::string_view kFirstRunSeen = "first_run_seen";
inline constexpr std::string_view kMarkSentAfterShare = "mark_sent_after_share";
inline constexpr std::string_view kLastExportAt = "last_export_at";
inline constexpr std::string_view kDocsFolderOverride = "docs_folder_override";
inline constexpr std::string_view kDocsFolderBookmark = "docs_folder_bookmark";
inline constexpr std::string_view kCheckCodeSecretPrefix = "check_code_secret.";
// One row per file write in progress outside the documents folder (an
// export, a saved copy), cleared when it ends: "write_in_progress." and an
// id of the write; the value names the folder.
inline constexpr std::string_view kWriteInProgressPrefix = "write_in_progress.";
// An issued document whose file was still to be given its final name when
// its rows were committed (pdfstore/issue_files.h).
inline constexpr std::string_view kPdfMovePendingPrefix = "pdf_move_pending.";
// Set once the file was compacted after its migrations (db/compaction.h);
// a migration step that rewrites most of the file clears it.
inline constexpr std::string_view kCompactedAfterMigration = "compacted_after_migration";
}  // namespace setting_keys

// The key of a profile's check-code secret: "check_code_secret." and the id.
std::string check_code_secret_key(std::string_view profile_id);

// The key recording that a document's file is still to be moved into
// place: "pdf_move_pending." and the document id.
std::string pdf_move_pending_key(std::string_view document_id);

// How many keys begin with `prefix`, counted in the key's index.
DbResult<std::int64_t> count_setting_keys_with_prefix(Connection& db, std::string_view prefix);

// The first `limit` keys that begin with `prefix` and sort after `after`
// (from the first when it is empty), in key order: a long list read a part
// at a time.
DbResult<std::vector<std::string>> select_setting_keys_with_prefix_after(Connection& db, std::string_view prefix,
                                                                         std::string_view after, std::size_t limit);

// The keys that begin with `prefix`, in key order.
DbResult<std::vector<std::string>> select_setting_keys_with_prefix(Connection& db, std::string_view prefix);

// The value stored under `key`, or none when there is no row. A value that
// is not text (NULL written by other means) fails with Sqlite naming the
// column `value`.
DbResult<std::optional<std::string>> get_setting(Connection& db, std::string_view key);

// Stores `value` under `key`, replacing any earlier value: the key ends with
// exactly one row holding `value`.
DbResult<void> upsert_setting(Connection& db, std::string_view key, std::string_view value);

// Removes the row of `key`; an absent key succeeds and changes nothing.
DbResult<void> delete_setting(Connection& db, std::string_view key);

// Every row whose key starts with `prefix` (taken as plain text, no
// pattern), as key and value, in key order. A value that is not text fails
// as get_setting's does.
DbResult<std::vector<std::pair<std::string, std::string>>> select_settings_by_prefix(Connection& db,
                                                                                     std::string_view prefix);

// Stores `value` under `key` only when the key has no row yet; an existing
// value stays as it was. The data-pack import brings check-code secrets this
// way, so a secret already on the device is never replaced.
DbResult<void> insert_setting_if_absent(Connection& db, std::string_view key, std::string_view value);

}  // namespace quorvane
