#pragma once
// The records the user deleted, by kind and id, and when: a restore leaves
// out what was deleted here after the pack's copy was last edited, and a
// pack carries the deletions of its profiles so that the other copy can
// drop what it still holds.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/pack.h"

namespace quorvane {

// The records a deletion is remembered for.
enum class DeletedKind : std::uint8_t { document, payment, catalog_line, signer };

std::string_view deleted_kind_name(DeletedKind kind);
std::optional<DeletedKind> deleted_kind_of(std::string_view name);

// Remembers that record `id` of `kind`, still stored, is deleted at `at`,
// under its profile; call it before the row goes. A later deletion of the
// same id (one an import brought back) takes the place of the earlier.
DbResult<void> record_deletion(Connection& db, DeletedKind kind, std::string_view id, std::int64_t at);

// When record `id` of `kind` was last deleted here; none when never.
DbResult<std::optional<std::int64_t>> deletion_time(Connection& db, DeletedKind kind, std::string_view id);

// The deletions of profile `profile_id`, by kind and id.
DbResult<std::vector<Deletion>> select_deletions_by_profile(Connection& db, std::string_view profile_id);

}  // namespace quorvane
