#pragma once
// The access indexes of the profile-owned tables, in the form of
// db/indexes.h: made at open with the others, never part of the schema.

#include <span>

#include "db/indexes.h"

namespace quorvane {

// The indexes that serve the party lists and search and the catalogue list.
std::span<const AccessIndex> profile_table_access_indexes();

}  // namespace quorvane
