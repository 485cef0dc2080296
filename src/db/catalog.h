#pragma once
// The table `catalog_lines`: the reusable line items of a profile.
//
// Ids are made by the page (or come from a data pack); storage makes none.
// Both functions take the open connection from a caller that holds the
// database lock and open no transaction; a save's probe and write are two
// statements kept apart from other writers by that lock. No value is
// validated or trimmed here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/catalog.h"

namespace quorvane {

// The profile's lines ordered by sort_order, then description (UTF-8 bytes:
// upper-case ASCII letters before lower-case). The first row that fails to
// read fails the call; a profile without lines gives an empty list.
DbResult<std::vector<CatalogLine>> select_catalog_lines_by_profile(Connection& db,
                                                                   std::string_view profile_id);

// One line by id; NotFound when no row has it.
DbResult<CatalogLine> select_catalog_line_by_id(Connection& db, std::string_view id);

// Updates description, unit, unit price and tax rate of the row with the
// line's id when there is one (its profile and sort order stay, whatever
// profile the line names); else inserts the line with sort order 0, made
// (created_at) when it counts as edited. Either
// way the line counts as edited now (edited_at). A profile that does not
// exist is Duplicate.
DbResult<void> save_catalog_line_row(Connection& db, const CatalogLine& line);
// The same write with `edited_at` as the time the line counts as edited (a
// save: now; an import: its pack's time); answers whether a row with the
// id was there and so was replaced.
DbResult<bool> write_catalog_line_row(Connection& db, const CatalogLine& line, std::int64_t edited_at);

// Deletes the catalogue line `id`. Documents whose lines came from it keep
// their lines. "not found" when no row had the id; nothing else is touched.
DbResult<void> delete_catalog_line_row(Connection& db, const std::string& id);
// The same, remembered as deleted at `deleted_at` (when a restore takes
// the other copy's deletion).
DbResult<void> delete_catalog_line_row_at(Connection& db, const std::string& id, std::int64_t deleted_at);

}  // namespace quorvane
