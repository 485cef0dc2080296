#include "db/indexes_setup.h"

#include <array>

namespace quorvane {

namespace {

// Each turns a scan of the whole table followed by a sort into a search of
// the profile's rows in list order (bench/db_parties_bench.cc prints the
// plans with and without them):
// - the parties of a profile by name, and the prefix search on the name
//   (the LIKE test stays a filter over the profile's rows: it ignores ASCII
//   case and has an escape character, so no index can range over it);
// - the catalogue lines of a profile in list order.
constexpr std::array<AccessIndex, 2> kIndexes{{
    {"idx_counterparties_profile_name",
     "CREATE INDEX IF NOT EXISTS idx_counterparties_profile_name ON counterparties(profile_id, "
     "name)"},
    {"idx_catalog_lines_profile_order",
     "CREATE INDEX IF NOT EXISTS idx_catalog_lines_profile_order ON catalog_lines(profile_id, "
     "sort_order, description)"},
}};

}  // namespace

std::span<const AccessIndex> profile_table_access_indexes() { return kIndexes; }

}  // namespace quorvane
