#pragma once
// The catalogue lines of a profile: saved line items the page offers when a
// line is written. DbLock::Frame commands over db/catalog.h.

#include <string>
#include <vector>

#include "commands/command.h"
#include "model/catalog.h"

namespace quorvane {

// `list_catalog` (profileId): ordered by sort order, then description byte
// for byte; none for an unknown profile.
CommandResult<std::vector<CatalogLine>> list_catalog_command(CommandContext& ctx, const std::string& profile_id);

// `save_catalog_line` (line): updates description, unit, price and tax rate
// of the line with that id (its profile and sort order stay) or inserts it
// with sort order 0.
CommandResult<void> save_catalog_line_command(CommandContext& ctx, const CatalogLine& line);

}  // namespace quorvane
