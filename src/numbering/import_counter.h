#pragma once
// A document type's counter after a data-pack import: past every number its
// current series already holds, so that the next issue gives no number a
// document carries (a restored copy of one issued elsewhere included).
//
// A type's current series is, for a type that restarts yearly, the numbers
// of its last allocation year (the later of this device's and the pack's):
// numbers of earlier years never move the counter, as a new year starts at
// 1 again; for any other type, all of its numbers.
//
// Pure, but for held_numbers_by_type, which reads the documents on a
// connection the caller holds locked.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

struct TypeCounter {
  std::int64_t next_number = 1;
  std::optional<std::int32_t> last_alloc_year;

  bool operator==(const TypeCounter&) const = default;
};

// The highest number a type's documents carry, per issue year (as
// issue_year reads it).
using HeldNumbers = std::map<std::int32_t, std::int64_t>;

// Raises `held` at `year` to `number` where that is higher.
void hold_number(HeldNumbers& held, std::int32_t year, std::int64_t number);

// The counter a type keeps after an import: `device` is this device's pair
// (none for a type only in the pack), `pack` the pack's, `after_max` the
// numbering resolution (else "device"). The resolution chooses a pair as
// before: the pack's where it is only in the pack, or where after_max and
// its next number is the larger; else this device's. For a type that
// restarts yearly with a year on either side, the year kept is the later
// one and the next number is past that year's numbers, at least the next
// number of each pair the resolution looks at (this device's; with
// after_max, the pack's too) that is of that year; otherwise the chosen
// pair's year stays and its next number is moved past all of the type's
// numbers. A number at the largest 64-bit value leaves the counter there,
// where the allocation refuses to go on.
TypeCounter counter_after_import(const std::optional<TypeCounter>& device, const TypeCounter& pack, bool after_max,
                                 bool reset_yearly, const HeldNumbers& held);

// The numbers the profile's documents of each type hold (imported
// duplicates do not count), by type id.
DbResult<std::map<std::string, HeldNumbers, std::less<>>> held_numbers_by_type(Connection& db,
                                                                               std::string_view profile_id);

}  // namespace quorvane
