#pragma once
// The catalogue lines of a profile: saved line items the page offers when a
// line is written. Every command is a DbLock::Frame command whose table line
// names the storage function of db/catalog.h as its body:
//
// `list_catalog` (profileId): select_catalog_lines_by_profile, ordered by
// sort order, then description byte for byte; none for an unknown profile.
//
// `save_catalog_line` (line): save_catalog_line_row, which updates
// description, unit, price and tax rate of the line with that id (its
// profile and sort order stay) or inserts it with sort order 0.
//
// `delete_catalog_line` (id): delete_catalog_line_row; "not found" for an
// unknown id. Documents whose lines came from it keep their lines.

#include "db/catalog.h"
