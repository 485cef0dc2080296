#pragma once
// The catalogue lines of a profile: saved line items the page offers when a
// line is written. DbLock::Frame commands over db/catalog.h.

#include <string>
#include <vector>

#include "app/command.h"
#include "model/catalog.h"

namespace quorvane {

// `list_catalog` (profileId): ordered by sort order, then description byte
// for byte; none for an unknown profile.
CommandResult<std::vector<CatalogLine>> list_catalog_command(CommandContext& ctx, const std::string& profile_id);

// `save_catalog_line` (line): updates description, unit, price and tax rate
// of the line with that id (its profile and sort order stay) or inserts it
// with sort order 0.
CommandResult<void> save_catalog_line_command(CommandContext& ctx, const CatalogLine& line);

// `delete_catalog_line` (id): not built yet. The table's storage module has
// no delete yet and this layer writes no SQL of its own, so the command
// answers that plainly and deletes nothing.
CommandResult<void> delete_catalog_line_command(CommandContext& ctx, const std::string& id);

}  // namespace quorvane
