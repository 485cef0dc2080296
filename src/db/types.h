#pragma once
// The table `doc_types`: document types read into and written from DocType.
//
// Every function takes the open connection from a caller that holds the
// database lock and opens no transaction of its own; each write is one
// statement, so a failed write leaves the table as it was. Two other writers
// touch the table with statements of their own: number allocation advances
// next_number and last_alloc_year, and the recurring sweep moves
// recurring_next without touching recurring_anchor_day; neither moves
// edited_at, the time the user last edited the type, which only the writes
// here set.
//
// A type's schedule lives in three columns: the interval name, the next run
// date and the anchor day, the day of the month the schedule keeps aiming
// for once a short month has clamped the next date. The anchor is derived
// on every write (see update_doc_type_row); create_as_issued is not stored
// and reads back false.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/doctype.h"
#include "model/pack.h"
#include "model/recurring.h"

namespace quorvane {

// The columns map_doc_type_row reads, in its order.
inline constexpr std::string_view kDocTypeColumns =
    "id, profile_id, name, prefix, next_number, last_alloc_year, reset_yearly, pad, purpose, "
    "default_notes, layout_json, recurring_interval, recurring_next";

// A type whose schedule is complete, as the recurring sweep needs it.
struct RecurringTypeRow {
  std::string id{};
  std::string profile_id{};
  RecurInterval interval = RecurInterval::week;
  std::string next_run_date{};   // as stored
  std::uint32_t anchor_day = 1;  // at least 1

  bool operator==(const RecurringTypeRow&) const = default;
};

// Maps the current row of a select of kDocTypeColumns. A layout_json that
// does not read as a Layout fails with Json; a purpose or interval that
// names no variant, or any column of the wrong storage class or range (a
// negative pad, say), fails with Sqlite naming the column. The schedule is
// present only when both the interval and the next date are.
DbResult<DocType> map_doc_type_row(const Statement& row);

// Inserts `type` unarchived, with sort_order 0, `builtin` as the kind's name
// (NULL when none), `now` as created_at and updated_at and `edited_at` (else
// `now`) as the time the user last edited it. An existing id or a profile
// that does not exist is Duplicate; a layout holding a number that is not
// finite is Json and nothing is written.
DbResult<void> insert_doc_type_row(Connection& db, const DocType& type,
                                   std::optional<BuiltinType> builtin, std::int64_t now,
                                   std::optional<std::int64_t> edited_at = std::nullopt);

// Updates the row of type.id: every DocType member but profile_id,
// updated_at = `now` and edited_at = `edited_at` (else `now`); profile_id,
// builtin, archived, sort_order and created_at stay. The stored anchor day is kept when the stored interval
// name and next date both equal the new ones exactly (so a schedule started
// on the 31st keeps its anchor after the sweep clamped the next date);
// otherwise it is the day of the new next date, or 1 when that is no
// YYYY-MM-DD date. An id with no row succeeds and changes nothing.
DbResult<void> update_doc_type_row(Connection& db, const DocType& type, std::int64_t now,
                                   std::optional<std::int64_t> edited_at = std::nullopt);

// The types of a profile ordered by sort_order, created_at, rowid; archived
// ones only when `include_archived`. The first row that fails to map fails
// the whole call, and no partial list is returned.
DbResult<std::vector<DocType>> select_doc_types_by_profile(Connection& db,
                                                           std::string_view profile_id,
                                                           bool include_archived);

// One type, archived or not; NotFound when no row has the id.
DbResult<DocType> select_doc_type_by_id(Connection& db, std::string_view id);

// The built-in kind a type was made as: none for a type the user made, for
// a stored name that is no kind's, and when no row has the id (a document
// whose type is gone is of no known kind).
DbResult<std::optional<BuiltinType>> select_doc_type_builtin(Connection& db, std::string_view id);

// Every unarchived type of every profile whose interval, next date and
// anchor day are all set, in no particular order. A stored anchor below 1 is
// read as 1. An interval naming no variant fails the whole call with Sqlite.
DbResult<std::vector<RecurringTypeRow>> select_recurring_doc_types(Connection& db);

// The built-in kind of each of the profile's types the system made, by type
// id. A kind text this build does not know fails with Sqlite naming the
// column.
DbResult<std::map<std::string, BuiltinType>> select_builtin_kinds_by_profile(Connection& db,
                                                                           std::string_view profile_id);

// Sets the type's counter alone (next_number and last_alloc_year), as the
// import leaves it once the numbers it stored are known. An id with no row
// succeeds and changes nothing.
DbResult<void> update_doc_type_counter(Connection& db, std::string_view id, std::int64_t next_number,
                                       std::optional<std::int32_t> last_alloc_year);

// The recurring log of the profile's types (the drafts their schedules
// made), by id.
DbResult<std::vector<RecurringLogEntry>> select_recurring_log_by_profile(Connection& db,
                                                                         std::string_view profile_id);

// Inserts a log entry unless one with its id is there; an entry already
// there stays as it is.
DbResult<void> insert_recurring_log_row_if_absent(Connection& db, const RecurringLogEntry& entry);

// Updates the type when a row has its id, else inserts it as a type the user
// made (no built-in kind), with the current time. The profile_id of a new
// type is stored as given; an existing type keeps its own.
DbResult<void> save_doc_type(Connection& db, const DocType& type);

}  // namespace quorvane
