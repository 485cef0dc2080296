#pragma once
// Document number allocation: the next number of a document's type, with
// the yearly restart, the type's prefix (year tokens resolved) and width,
// moved past number texts the profile already uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// The widest zero fill honoured; a stored width above it is refused.
inline constexpr std::uint32_t kMaxNumberPad = 65535;

struct NumberAllocation {
  std::int64_t number = 0;
  std::string number_text;
  // Empty, or "next number moved from {first candidate} to {number}" when
  // texts in use had to be skipped.
  std::vector<std::string> warnings;

  bool operator==(const NumberAllocation&) const = default;
};

// The year of an issue date: its first four characters read as four digits,
// or as "+" or "-" and three digits; 0 when they are neither (or the text is
// shorter). "2026-09-23" gives 2026, "-012-01-01" gives -12.
std::int32_t issue_year(std::string_view issue_date);

// `resolved_prefix` followed by `n` in decimal, filled with leading zeros to
// at least `pad` characters when `pad` is present and not 0 (a minus sign
// stays in front and counts towards the width; a longer number is never
// cut). The caller keeps `pad` within kMaxNumberPad.
std::string format_document_number(std::string_view resolved_prefix, std::int64_t n,
                                   std::optional<std::uint32_t> pad);

// Gives the document `document_id`, being issued with `issue_date` (the date
// it carries), the next number of its type, and writes number, number_text
// and updated_at of the document. The first candidate is:
//   - 1 when the type restarts yearly and the issue year is later than its
//     last allocation's;
//   - when the type restarts yearly and the issue year is earlier than its
//     last allocation's, the next number of that year's own series: one past
//     the highest number of the type's documents of the profile dated in that
//     year (imported duplicates left out), 1 when there is none;
//   - otherwise the type's next_number (a type that does not restart keeps
//     one running number whatever the date).
// The candidate moves up past every number text that another document of
// the profile (not an imported duplicate) carries, with a warning saying
// so. The type's next_number becomes the number + 1 and its last_alloc_year
// the later of its own and the issue year, with its updated_at; a document
// of an earlier year of a yearly type leaves the type's row as it was, so
// that the current year's counter and year stay.
//
// The caller holds the database lock and its own savepoint or transaction,
// and rolls that back should its later work fail, so that the number and
// the caller's writes stand or fall together. The allocation's own writes
// run in a nested savepoint: on any error nothing of them remains.
//
// Errors: NotFound when no document has the id; the storage error of a
// failing statement (a missing type row or a column that does not read as
// its type, such as a negative pad, is Sqlite; a number text clash that
// escaped the walk is Duplicate); Refused when the type's width is above
// kMaxNumberPad or its counter is at the largest 64-bit value, so no next
// number exists ("refused: document number counter (column next_number) is
// at its maximum 9223372036854775807; no further number can be allocated").
DbResult<NumberAllocation> allocate_document_number(Connection& db, std::string_view document_id,
                                                    std::string_view issue_date);

// allocate_document_number without its write of the document's row: the
// type's counter is advanced, and the caller writes the number into the row
// in the same savepoint, with its own write of that row. An issue writes its
// row once so, and what the row keeps beside it (its list and search rows)
// is made once.
DbResult<NumberAllocation> take_document_number(Connection& db, std::string_view document_id,
                                                std::string_view issue_date);

// take_document_number for one of several documents numbered before any of
// them is written (a batch): where no counter holds the number (a document
// of an earlier year of a yearly type, numbered from the rows of that
// year), the row is written at once, as allocate_document_number writes
// it, so that the next allocation finds the number among the rows.
// `written` says whether it was. The numbers left to the caller follow one
// counter, so they never meet one another; an allocation that reads the
// rows of another date or year (whose prefix or series may differ) needs
// them written first (write_document_number).
struct TakenNumber {
  NumberAllocation allocation;
  bool written = false;
};
DbResult<TakenNumber> take_counted_document_number(Connection& db, std::string_view document_id,
                                                   std::string_view issue_date);

// Writes a number taken and not yet written (take_document_number) into
// its document's row, with the row's updated_at.
DbResult<void> write_document_number(Connection& db, std::string_view document_id, const NumberAllocation& number);

// The number text allocate_document_number would give `document_id` now,
// read from its type's counter without writing anything or allocating (a
// draft's preview prints it). Fails as allocate_document_number does.
DbResult<std::string> peek_document_number(Connection& db, std::string_view document_id,
                                           std::string_view issue_date);

}  // namespace quorvane
