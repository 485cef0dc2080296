/*
 * Supplies fixed SQL texts for a chosen table and runs one-row queries on statements the caller
 * has prepared. The text functions pick a literal by enumerator, and the caller prepares it. The
 * query functions hand that statement, a column mapper and the parameters to query_one_row, which
 * binds, steps once and resets. Mappers read columns by position, so each must stay in step with
 * the column list of its SQL text in queries.h. Nothing is kept between calls; the caller owns
 * both connection and statement.
 */
#include "db/queries.h"

namespace quorvane {

namespace {

SqlResult<std::int64_t> read_first_i64(const Statement& s) { return s.read_i64(0); }

}  // namespace

// SQLite cannot bind a table name as a parameter, so each table has its whole statement as a
// literal. The views point at static storage and stay valid for as long as the program runs.
std::string_view pack_existing_row_sql(PackTable table) {
  switch (table) {
    case PackTable::profiles:
      return "SELECT 1 FROM profiles WHERE id = ?1";
    case PackTable::catalog_lines:
      return "SELECT 1 FROM catalog_lines WHERE id = ?1";
    case PackTable::assets:
      return "SELECT 1 FROM assets WHERE id = ?1";
    case PackTable::counterparties:
      return "SELECT 1 FROM counterparties WHERE id = ?1";
    case PackTable::documents:
      return "SELECT 1 FROM documents WHERE id = ?1";
    case PackTable::payments:
      return "SELECT 1 FROM payments WHERE id = ?1";
  }
  // Not reached for a valid enumerator; a forged value names no table, so
  // the prepare fails instead of reading an unexpected one.
  return "SELECT 1 FROM no_such_pack_table WHERE id = ?1";
}

std::string_view edited_at_sql(EditedTable table) {
  switch (table) {
    case EditedTable::profiles:
      return "SELECT edited_at FROM profiles WHERE id = ?1";
    case EditedTable::doc_types:
      return "SELECT edited_at FROM doc_types WHERE id = ?1";
    case EditedTable::catalog_lines:
      return "SELECT edited_at FROM catalog_lines WHERE id = ?1";
    case EditedTable::signers:
      return "SELECT edited_at FROM signers WHERE id = ?1";
    case EditedTable::counterparties:
      return "SELECT edited_at FROM counterparties WHERE id = ?1";
    case EditedTable::documents:
      return "SELECT edited_at FROM documents WHERE id = ?1";
    case EditedTable::payments:
      // Selected in the same position as edited_at, so query_edited_at_row reads it without
      // knowing which table was asked.
      return "SELECT created_at FROM payments WHERE id = ?1";
  }
  // Reached only by a value outside the enumeration. No such table exists, so preparing this text
  // fails and no real table is read.
  return "SELECT edited_at FROM no_such_edited_table WHERE id = ?1";
}

// The id is ?1 and the time ?2, although the time stands first in the text: bind the id first,
// then the time.
std::string_view created_at_update_sql(EditedTable table) {
  switch (table) {
    case EditedTable::profiles:
      return "UPDATE profiles SET created_at = ?2 WHERE id = ?1";
    case EditedTable::doc_types:
      return "UPDATE doc_types SET created_at = ?2 WHERE id = ?1";
    case EditedTable::catalog_lines:
      return "UPDATE catalog_lines SET created_at = ?2 WHERE id = ?1";
    case EditedTable::signers:
      return "UPDATE signers SET created_at = ?2 WHERE id = ?1";
    case EditedTable::counterparties:
      return "UPDATE counterparties SET created_at = ?2 WHERE id = ?1";
    case EditedTable::documents:
      return "UPDATE documents SET created_at = ?2 WHERE id = ?1";
    case EditedTable::payments:
      return "UPDATE payments SET created_at = ?2 WHERE id = ?1";
  }
  return "UPDATE no_such_edited_table SET created_at = ?2 WHERE id = ?1";
}

RowResult<DocumentTypeRow> query_document_type_row(Statement& stmt, std::string_view document_id) {
  return query_one_row(
      stmt,
      [](const Statement& s) -> SqlResult<DocumentTypeRow> {
        DocumentTypeRow r;
        // Both columns are text, so swapping them in the select would raise no error and would
        // silently exchange the two ids.
        QV_ASSIGN_OR_RETURN(r.type_id, s.read_text(0));
        QV_ASSIGN_OR_RETURN(r.profile_id, s.read_text(1));
        return r;
      },
      document_id);
}

RowResult<TypeNumberingRow> query_type_numbering_row(Statement& stmt, std::string_view type_id) {
  return query_one_row(
      stmt,
      [](const Statement& s) -> SqlResult<TypeNumberingRow> {
        TypeNumberingRow r;
        QV_ASSIGN_OR_RETURN(r.prefix, s.read_text(0));
        QV_ASSIGN_OR_RETURN(r.next_number, s.read_i64(1));
        // Kept as the raw integer, so a stored 2 arrives as 2; callers must test for not 0 rather
        // than for 1.
        QV_ASSIGN_OR_RETURN(r.reset_yearly, s.read_i64(2));
        // NULL becomes none here and for the pad, while a value that does not fit 32 bits fails
        // the whole query instead of being cut short.
        QV_ASSIGN_OR_RETURN(r.last_alloc_year, s.read_optional_i32(3));
        QV_ASSIGN_OR_RETURN(r.pad, s.read_optional_u32(4));
        return r;
      },
      type_id);
}

RowResult<std::int64_t> query_number_taken_row(Statement& stmt, std::string_view profile_id,
                                               std::string_view number_text) {
  return query_one_row(stmt, read_first_i64, profile_id, number_text);
}

// Parameters go in by number, not by where they appear in the text, which mentions ?3 and ?4
// before ?2. For 2024 the bounds are "2024" and "2025": "2024-12-31" sorts between them, while
// "2025-01-01" sorts after "2025" and is left out.
RowResult<std::optional<std::int64_t>> query_highest_number_in_year_range_row(Statement& stmt,
                                                                              std::string_view profile_id,
                                                                              std::string_view type_id,
                                                                              std::string_view from,
                                                                              std::string_view before) {
  return query_one_row(
      stmt, [](const Statement& s) { return s.read_optional_i64(0); }, profile_id, type_id, from, before);
}

RowResult<std::optional<std::int64_t>> query_highest_number_in_year_row(Statement& stmt, std::string_view profile_id,
                                                                        std::string_view type_id, std::int32_t year) {
  // The year is widened because the statement compares it with a computed integer. A date starting
  // "-005" is read as -1 times 5, so it matches year -5, and a date with no readable year matches
  // year 0.
  return query_one_row(
      stmt, [](const Statement& s) { return s.read_optional_i64(0); }, profile_id, type_id, std::int64_t{year});
}

// A row whose snapshot is NULL is a failure, not none; none means that no document has the id. The
// text is handed back unparsed.
RowResult<std::string> query_layout_snapshot_row(Statement& stmt, std::string_view document_id) {
  return query_one_row(
      stmt, [](const Statement& s) { return s.read_text(0); }, document_id);
}

RowResult<std::int64_t> query_pack_existing_row(Statement& stmt, std::string_view id) {
  return query_one_row(stmt, read_first_i64, id);
}

// All three columns may be NULL. A type without a schedule therefore gives a record of three empty
// fields, whereas an unknown type gives no record.
RowResult<TypeRecurringRow> query_type_recurring_row(Statement& stmt, std::string_view type_id) {
  return query_one_row(
      stmt,
      [](const Statement& s) -> SqlResult<TypeRecurringRow> {
        TypeRecurringRow r;
        QV_ASSIGN_OR_RETURN(r.interval, s.read_optional_text(0));
        QV_ASSIGN_OR_RETURN(r.next, s.read_optional_text(1));
        QV_ASSIGN_OR_RETURN(r.anchor_day, s.read_optional_i64(2));
        return r;
      },
      type_id);
}

RowResult<StoredDocumentStateRow> query_stored_document_state_row(Statement& stmt, std::string_view document_id) {
  return query_one_row(
      stmt,
      [](const Statement& s) -> SqlResult<StoredDocumentStateRow> {
        StoredDocumentStateRow r;
        QV_ASSIGN_OR_RETURN(r.profile_id, s.read_text(0));
        QV_ASSIGN_OR_RETURN(r.status, s.read_text(1));
        // The one column here that may be NULL; a NULL in any of the others fails the query.
        QV_ASSIGN_OR_RETURN(r.number_text, s.read_optional_text(2));
        QV_ASSIGN_OR_RETURN(r.imported_duplicate, s.read_flag(3));
        QV_ASSIGN_OR_RETURN(r.currency, s.read_text(4));
        QV_ASSIGN_OR_RETURN(r.edited_at, s.read_i64(5));
        return r;
      },
      document_id);
}

// Leaving out document_id lets a document be checked against its own number: if it is the sole
// holder, the count is 0, not 1.
RowResult<std::int64_t> query_number_taken_by_other_row(Statement& stmt, std::string_view profile_id,
                                                        std::string_view number_text, std::string_view document_id) {
  return query_one_row(stmt, read_first_i64, profile_id, number_text, document_id);
}

RowResult<std::int64_t> query_edited_at_row(Statement& stmt, std::string_view id) {
  return query_one_row(stmt, read_first_i64, id);
}

// Passing no parameters still goes through bind_all, whose count check is what refuses a statement
// that expects some.
RowResult<std::int64_t> query_gate_user_version(Statement& stmt) {
  return query_one_row(stmt, read_first_i64);
}

}  // namespace quorvane
