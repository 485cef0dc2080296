#pragma once
// The access indexes that serve the profile tables (parties and catalogue
// lines); they are among those made at open (db/indexes.h).

#include <span>

#include "db/indexes.h"

namespace quorvane {

std::span<const AccessIndex> profile_table_access_indexes();

}  // namespace quorvane
