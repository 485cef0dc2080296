/*
 * Moves document types between rows of doc_types and DocType values, and reads and adds entries of
 * the recurring log. Full reads select kDocTypeColumns and hand each row to map_doc_type_row,
 * which turns stored names and JSON back into enumerations and a Layout; the narrower reads pick a
 * few columns and build their own results. A full write first turns layout, schedule and purpose
 * into column values, so one that cannot be stored is refused before the INSERT or UPDATE is
 * prepared. An update also reads the stored schedule first, because the anchor day it writes
 * depends on the row it is about to overwrite.
 */
#include "db/types.h"

#include <limits>
#include <string>

#include "db/database.h"
#include "model/layout_json.h"

namespace quorvane {

namespace {

// The compact layout text of a column. A layout holding a number that is not
// finite is refused, so nothing stored is ever written back with null in
// place of a number.
DbResult<std::string> layout_column_text(const Layout& layout) {
  if (auto finite = refuse_non_finite_layout(layout); !finite) {
    // Only the message is carried over; the kind becomes Json, as for a layout that fails to read
    // in map_doc_type_row.
    return unexpected(DbError::json(std::move(finite).error().message));
  }
  return write_layout_json(layout);
}

// Gives the name a write stores for an enumeration value. The result is a view that callers bind
// later, so the text behind enum_name must outlive the run of the statement.
template <class E>
DbResult<std::string_view> enum_column_text(E value) {
  const std::string_view name = enum_name(value);
  // An empty name means the value matches no variant, as a cast from a stray integer can produce.
  // Storing it would leave a row that map_doc_type_row or another reader could not turn back.
  if (name.empty()) return unexpected(DbError::json("value is no variant of its enumeration"));
  return name;
}

// The three schedule columns as a write stores them.
struct ScheduleColumns {
  // All three start empty, and a type without a schedule leaves them so, which stores NULL in each
  // column. The texts are views, and next points into the DocType being written, so that object
  // must stay unchanged until the statement has run.
  std::optional<std::string_view> interval;
  std::optional<std::string_view> next;
  std::optional<std::int64_t> anchor_day;
};

// The stored schedule of a type, each column optional; nothing when no row
// has the id.
struct StoredScheduleRow {
  // Owned strings, unlike ScheduleColumns: the statement they were read from is gone by the time
  // update_doc_type_row compares them.
  std::optional<std::string> interval;
  std::optional<std::string> next;
  std::optional<std::int64_t> anchor_day;
};

DbResult<std::optional<StoredScheduleRow>> query_stored_schedule_row(Connection& db,
                                                                     std::string_view id) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT recurring_interval, recurring_next, recurring_anchor_day FROM doc_types "
                 "WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // A missing row is a success with an empty optional rather than NotFound, since an update of an
  // unknown id has to succeed.
  if (!row) return std::optional<StoredScheduleRow>();
  StoredScheduleRow out;
  QV_ASSIGN_OR_RETURN(out.interval, stmt.read_optional_text(0));
  QV_ASSIGN_OR_RETURN(out.next, stmt.read_optional_text(1));
  QV_ASSIGN_OR_RETURN(out.anchor_day, stmt.read_optional_i64(2));
  return std::optional<StoredScheduleRow>(std::move(out));
}

// Steps an already bound select of kDocTypeColumns to its end. An error from a step or a row
// leaves at once and drops the types gathered so far.
DbResult<std::vector<DocType>> collect_doc_types(Statement& stmt) {
  std::vector<DocType> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(DocType type, map_doc_type_row(stmt));
    out.push_back(std::move(type));
  }
}

}  // namespace

DbResult<DocType> map_doc_type_row(const Statement& row) {
  DocType t;
  // The numbers passed to the read calls are zero-based positions in kDocTypeColumns, where id is
  // 0 and layout_json is 10. Inserting or moving a column there shifts them, so both must change
  // together. The layout is read first, so its error is the one reported when several columns are
  // bad.
  QV_ASSIGN_OR_RETURN(const std::string layout_text, row.read_text(10));
  auto layout = read_layout_from_json_text(layout_text);
  if (!layout) return unexpected(DbError::json(std::move(layout).error().message));
  t.layout = std::move(layout).value();

  QV_ASSIGN_OR_RETURN(const std::string purpose, row.read_text(8));
  const auto p = enum_from_name<Purpose>(purpose);
  // The text itself was read without trouble; a name outside Purpose is reported as an invalid
  // type of column 8 so that the error points at the column.
  if (!p) return unexpected(DbError(row.invalid_column_type(8)));
  t.purpose = *p;

  QV_ASSIGN_OR_RETURN(t.default_notes, row.read_optional_text(9));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> interval, row.read_optional_text(11));
  QV_ASSIGN_OR_RETURN(std::optional<std::string> next, row.read_optional_text(12));
  // A half-filled schedule counts as none, and its interval name is then not checked: an unknown
  // interval beside a NULL next date still maps.
  if (interval && next) {
    const auto iv = enum_from_name<RecurInterval>(*interval);
    if (!iv) return unexpected(DbError(row.invalid_column_type(11)));
    t.recurring =
        Recurring{.interval = *iv, .next_run_date = std::move(*next), .create_as_issued = false};
  }

  QV_ASSIGN_OR_RETURN(t.id, row.read_text(0));
  QV_ASSIGN_OR_RETURN(t.profile_id, row.read_text(1));
  QV_ASSIGN_OR_RETURN(t.name, row.read_text(2));
  QV_ASSIGN_OR_RETURN(t.number_prefix, row.read_text(3));
  QV_ASSIGN_OR_RETURN(t.next_number, row.read_i64(4));
  QV_ASSIGN_OR_RETURN(t.reset_yearly, row.read_flag(6));
  QV_ASSIGN_OR_RETURN(t.last_alloc_year, row.read_optional_i32(5));
  QV_ASSIGN_OR_RETURN(t.pad, row.read_optional_u32(7));
  return t;
}

DbResult<void> insert_doc_type_row(Connection& db, const DocType& type,
                                   std::optional<BuiltinType> builtin, std::int64_t now,
                                   std::optional<std::int64_t> edited_at) {
  QV_ASSIGN_OR_RETURN(const std::string layout, layout_column_text(type.layout));
  ScheduleColumns schedule;
  if (type.recurring) {
    // The interval name and the views below are gathered before the statement is prepared, so a
    // refused value ends the call with nothing written.
    QV_ASSIGN_OR_RETURN(schedule.interval, enum_column_text(type.recurring->interval));
    schedule.next = type.recurring->next_run_date;
    // A new row has no earlier anchor to keep, so the day comes straight from the first date:
    // 2025-01-31 gives 31.
    schedule.anchor_day = recurring_anchor_day(type.recurring->next_run_date);
  }
  std::optional<std::string_view> builtin_name;
  if (builtin) {
    QV_ASSIGN_OR_RETURN(builtin_name, enum_column_text(*builtin));
  }
  QV_ASSIGN_OR_RETURN(const std::string_view purpose, enum_column_text(type.purpose));

  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("INSERT INTO doc_types(id, profile_id, builtin, name, prefix, next_number, "
                 "last_alloc_year, reset_yearly, pad, purpose, default_notes, layout_json, "
                 "recurring_interval, recurring_next, recurring_anchor_day, archived, sort_order, "
                 "created_at, updated_at, edited_at)\n"
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 0, 0, "
                 "?16, ?16, ?17)"));
  // The order must follow ?1 to ?17 in the VALUES list, not the column list: archived and
  // sort_order are literal zeros there, and ?16 fills both created_at and updated_at.
  QV_TRY(stmt.bind_all(type.id, type.profile_id, builtin_name, type.name, type.number_prefix,
                       type.next_number, type.last_alloc_year, type.reset_yearly, type.pad, purpose,
                       type.default_notes, layout, schedule.interval, schedule.next,
                       schedule.anchor_day, now, edited_at.value_or(now)));
  QV_TRY(stmt.run());
  return {};
}

DbResult<void> update_doc_type_row(Connection& db, const DocType& type, std::int64_t now,
                                   std::optional<std::int64_t> edited_at) {
  QV_ASSIGN_OR_RETURN(const std::string layout, layout_column_text(type.layout));
  ScheduleColumns schedule;
  if (type.recurring) {
    // Has to run before the UPDATE, which overwrites the three columns compared below. A type
    // without a schedule skips it and stores three NULLs, so a schedule added again later derives
    // a fresh anchor.
    QV_ASSIGN_OR_RETURN(const auto stored, query_stored_schedule_row(db, type.id));
    QV_ASSIGN_OR_RETURN(schedule.interval, enum_column_text(type.recurring->interval));
    schedule.next = type.recurring->next_run_date;
    if (stored && stored->interval && stored->next && stored->anchor_day &&
        *stored->interval == *schedule.interval && *stored->next == *schedule.next) {
      // Say the row holds next date 2025-02-28 with anchor 31. Saving the type with only its name
      // changed arrives here and keeps 31; deriving the day again would store 28, and the schedule
      // would stop aiming for the end of longer months.
      schedule.anchor_day = *stored->anchor_day;
    } else {
      // Also reached when any of the stored columns is NULL or the row is missing. Changing that
      // next date to 2025-03-15 gives anchor 15.
      schedule.anchor_day = recurring_anchor_day(type.recurring->next_run_date);
    }
  }
  QV_ASSIGN_OR_RETURN(const std::string_view purpose, enum_column_text(type.purpose));

  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("UPDATE doc_types SET name = ?2, prefix = ?3, next_number = ?4, "
                 "last_alloc_year = ?5, reset_yearly = ?6, pad = ?7, purpose = ?8, "
                 "default_notes = ?9, layout_json = ?10, recurring_interval = ?11, "
                 "recurring_next = ?12, recurring_anchor_day = ?13, updated_at = ?14, edited_at = ?15\n"
                 "WHERE id = ?1"));
  // type.id is ?1 and serves only the WHERE clause. type.profile_id is not bound, so a differing
  // value in the DocType is ignored without an error.
  QV_TRY(stmt.bind_all(type.id, type.name, type.number_prefix, type.next_number,
                       type.last_alloc_year, type.reset_yearly, type.pad, purpose,
                       type.default_notes, layout, schedule.interval, schedule.next,
                       schedule.anchor_day, now, edited_at.value_or(now)));
  QV_TRY(stmt.run());
  return {};
}

DbResult<std::vector<DocType>> select_doc_types_by_profile(Connection& db,
                                                           std::string_view profile_id,
                                                           bool include_archived) {
  std::string sql = "SELECT ";
  sql += kDocTypeColumns;
  sql += " FROM doc_types WHERE profile_id = ?1";
  if (!include_archived) sql += " AND archived = 0";
  // Types inserted here all get sort_order 0 and may share a created_at, so rowid settles the ties
  // and keeps the order the same from call to call.
  sql += " ORDER BY sort_order, created_at, rowid";
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(stmt.bind_all(profile_id));
  return collect_doc_types(stmt);
}

DbResult<DocType> select_doc_type_by_id(Connection& db, std::string_view id) {
  // Cached: a batch reads its type for every row it makes and issues.
  static const std::string kSql =
      std::string("SELECT ") + std::string(kDocTypeColumns) + " FROM doc_types WHERE id = ?1";
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kSql));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  // Here a missing row is an error, while select_doc_type_builtin answers the same case with an
  // empty success.
  if (!row) return unexpected(DbError::not_found());
  return map_doc_type_row(*stmt);
}

DbResult<std::optional<BuiltinType>> select_doc_type_builtin(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT builtin FROM doc_types WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<BuiltinType>();
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> name, stmt.read_optional_text(0));
  // A NULL builtin and a missing row give the same answer, so a caller cannot tell a type the user
  // made from one that is gone.
  if (!name) return std::optional<BuiltinType>();
  // An unknown name gives none here, whereas select_builtin_kinds_by_profile fails on it.
  return identify_builtin_type_variant(*name);
}

DbResult<std::vector<RecurringTypeRow>> select_recurring_doc_types(Connection& db) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT id, profile_id, recurring_interval, recurring_next, recurring_anchor_day "
                 "FROM doc_types WHERE archived = 0 AND recurring_interval IS NOT NULL AND "
                 "recurring_next IS NOT NULL AND recurring_anchor_day IS NOT NULL"));
  // The three IS NOT NULL conditions above are what let the loop read the schedule columns with
  // the plain reads instead of the optional ones.
  std::vector<RecurringTypeRow> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    RecurringTypeRow r;
    QV_ASSIGN_OR_RETURN(r.id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(r.profile_id, stmt.read_text(1));
    QV_ASSIGN_OR_RETURN(const std::string interval, stmt.read_text(2));
    QV_ASSIGN_OR_RETURN(r.next_run_date, stmt.read_text(3));
    QV_ASSIGN_OR_RETURN(const std::int64_t anchor, stmt.read_i64(4));
    const auto iv = enum_from_name<RecurInterval>(interval);
    if (!iv) return unexpected(DbError(stmt.invalid_column_type(2)));
    r.interval = *iv;
    // An anchor no write of ours stores (0, negative, far beyond a month)
    // is read as sanely as it can be: below 1 as 1; one beyond 32 bits
    // cannot be a day and fails like any integer out of its range.
    if (anchor > std::numeric_limits<std::uint32_t>::max()) {
      return unexpected(DbError(SqliteError::out_of_range(4, "recurring_anchor_day", anchor)));
    }
    // The range check has to come before this cast, which would otherwise wrap 4294967297 to 1.
    // Values 0 and -3 become 1 and 31 stays 31; there is no upper clamp, so 45 comes out as 45 and
    // a caller must not take the result for a real day of a given month.
    r.anchor_day = anchor < 2 ? 1 : static_cast<std::uint32_t>(anchor);
    out.push_back(std::move(r));
  }
}

DbResult<std::map<std::string, BuiltinType>> select_builtin_kinds_by_profile(Connection& db,
                                                                           std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT id, builtin FROM doc_types WHERE profile_id = ?1 AND builtin IS NOT NULL"));
  QV_TRY(stmt.bind_all(profile_id));
  // Keyed and therefore iterated by type id, which is why the query needs no ORDER BY.
  std::map<std::string, BuiltinType> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(const std::string name, stmt.read_text(1));
    const std::optional<BuiltinType> kind = enum_from_name<BuiltinType>(name);
    if (!kind) return unexpected(DbError(stmt.invalid_column_type(1)));
    out.emplace(std::move(id), *kind);
  }
}

DbResult<void> update_doc_type_counter(Connection& db, std::string_view id, std::int64_t next_number,
                                       std::optional<std::int32_t> last_alloc_year) {
  // Touches neither updated_at nor edited_at, so setting the counter does not look like an edit by
  // the user. The values replace the stored ones without a comparison, so a lower next_number
  // moves the counter back.
  QV_TRY(db.execute("UPDATE doc_types SET next_number = ?2, last_alloc_year = ?3 WHERE id = ?1", id, next_number,
                    last_alloc_year));
  return {};
}

DbResult<std::vector<RecurringLogEntry>> select_recurring_log_by_profile(Connection& db,
                                                                         std::string_view profile_id) {
  // A log row holds no profile of its own, so the join through source_id finds it. Being an inner
  // join, it also leaves out entries whose type no longer has a row.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT l.id, l.source_kind, l.source_id, l.ran_at, l.created_document_id FROM "
                                 "recurring_log l JOIN doc_types t ON t.id = l.source_id WHERE t.profile_id = ?1 "
                                 "ORDER BY l.id"));
  QV_TRY(stmt.bind_all(profile_id));
  std::vector<RecurringLogEntry> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    RecurringLogEntry e;
    QV_ASSIGN_OR_RETURN(e.id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(e.source_kind, stmt.read_text(1));
    QV_ASSIGN_OR_RETURN(e.source_id, stmt.read_text(2));
    QV_ASSIGN_OR_RETURN(e.ran_at, stmt.read_i64(3));
    QV_ASSIGN_OR_RETURN(e.created_document_id, stmt.read_optional_text(4));
    out.push_back(std::move(e));
  }
}

DbResult<void> insert_recurring_log_row_if_absent(Connection& db, const RecurringLogEntry& e) {
  // The conflict clause covers a clash on id alone; another broken constraint still fails.
  // Repeating the same entry succeeds, and the caller is not told whether a row was added.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("INSERT INTO recurring_log(id, source_kind, source_id, ran_at, "
                                        "created_document_id) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(id) DO NOTHING"));
  QV_TRY(stmt->bind_all(e.id, e.source_kind, e.source_id, e.ran_at, e.created_document_id));
  QV_TRY(stmt->run());
  return {};
}

DbResult<void> save_doc_type(Connection& db, const DocType& type) {
  // The probe and the write are two statements, so the choice between update and insert holds only
  // while the caller keeps the database lock across both.
  QV_ASSIGN_OR_RETURN(Statement probe, db.prepare("SELECT 1 FROM doc_types WHERE id = ?1"));
  QV_TRY(probe.bind_all(type.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe.step());
  // The probe may still stand on its row. Replacing it with an empty statement lets go of it
  // before the write, as a SELECT left open in SQLite keeps its read going.
  probe = Statement();
  // No edited_at is passed on either path, so a save counts as an edit made now.
  if (exists) return update_doc_type_row(db, type, now_unix_secs(db));
  return insert_doc_type_row(db, type, std::nullopt, now_unix_secs(db));
}

}  // namespace quorvane
