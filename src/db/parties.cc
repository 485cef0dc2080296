/*
 * Stores counterparties as rows of one table and turns those rows back into Party values. Reads
 * share one column list and one row mapper, so the order of the selected columns and the mapper's
 * indexes must change together. The address is kept as JSON text in a single column. Saves look
 * for the id first, then insert or update, stamping the row with the connection's current time.
 */
#include "db/parties.h"

#include "db/database.h"

namespace quorvane {

namespace {

// The tail is pasted into the SQL as it stands, so callers pass fixed text and bind values through
// its ?n parameters.
std::string party_select(std::string_view tail) {
  std::string sql = "SELECT ";
  sql += kPartyColumns;
  sql += " FROM counterparties ";
  sql += tail;
  return sql;
}

std::string address_column_text(const Address& address) {
  std::string out;
  write_address_json(out, address);
  return out;
}

// Expects a statement already bound but not yet stepped. No rows gives an empty vector; one row
// that fails to step or map fails the whole call, and the rows gathered so far are dropped.
DbResult<std::vector<Party>> collect_parties(Statement& stmt) {
  std::vector<Party> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(Party p, map_party_row(stmt));
    out.push_back(std::move(p));
  }
}

}  // namespace

std::string escape_like_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The backslash is escaped too, since it is the escape character named in the query: 5%_a
    // becomes 5\%\_a and matches only those literal characters.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// Reads by position from the current row, so step() must have just returned true. Columns 4 to 9
// may be null; the others are read as required values.
DbResult<Party> map_party_row(const Statement& row) {
  Party p;
  QV_ASSIGN_OR_RETURN(const std::string address, row.read_text(3));
  auto parsed = read_address_from_json_text(address);
  // Address text that does not parse fails the row as a JSON database error, keeping the parser's
  // message.
  if (!parsed) return unexpected(DbError::json(std::move(parsed).error().message));
  p.address = std::move(parsed).value();
  QV_ASSIGN_OR_RETURN(p.id, row.read_text(0));
  QV_ASSIGN_OR_RETURN(p.profile_id, row.read_text(1));
  QV_ASSIGN_OR_RETURN(p.name, row.read_text(2));
  QV_ASSIGN_OR_RETURN(p.email, row.read_optional_text(4));
  QV_ASSIGN_OR_RETURN(p.phone, row.read_optional_text(5));
  QV_ASSIGN_OR_RETURN(p.tax_id, row.read_optional_text(6));
  QV_ASSIGN_OR_RETURN(p.default_currency, row.read_optional_text(7));
  QV_ASSIGN_OR_RETURN(p.default_due_terms, row.read_optional_i32(8));
  QV_ASSIGN_OR_RETURN(p.notes, row.read_optional_text(9));
  QV_ASSIGN_OR_RETURN(p.archived, row.read_flag(10));
  return p;
}

// Without edited_at, all three timestamps equal now; with it, only the edited time differs, as ?12
// fills both created_at and updated_at.
DbResult<void> insert_party_row(Connection& db, const Party& p, std::int64_t now,
                                std::optional<std::int64_t> edited_at) {
  const std::string address = address_column_text(p.address);
  QV_TRY(db.execute(
      "INSERT INTO counterparties(id, profile_id, name, address, email, phone, tax_id, currency, "
      "due_days, notes, archived, created_at, updated_at, edited_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12, ?13)",
      p.id, p.profile_id, p.name, address, p.email, p.phone, p.tax_id, p.default_currency,
      p.default_due_terms, p.notes, p.archived, now, edited_at.value_or(now)));
  return {};
}

DbResult<void> save_party_row(Connection& db, const Party& p) { return write_party_row(db, p, std::nullopt); }

DbResult<void> write_party_row(Connection& db, const Party& p, std::optional<std::int64_t> edited_at) {
  QV_ASSIGN_OR_RETURN(Statement probe, db.prepare("SELECT 1 FROM counterparties WHERE id = ?1"));
  QV_TRY(probe.bind_all(p.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe.step());
  // Lets go of the SELECT before the write, so no half-read statement stays open on the table.
  probe = Statement();
  const std::int64_t now = now_unix_secs(db);
  if (!exists) return insert_party_row(db, p, now, edited_at);
  const std::string address = address_column_text(p.address);
  // Leaves profile_id and created_at as stored, so saving a party under another profile does not
  // move it.
  QV_TRY(db.execute(
      "UPDATE counterparties SET name = ?2, address = ?3, email = ?4, phone = ?5, tax_id = ?6, "
      "currency = ?7, due_days = ?8, notes = ?9, archived = ?10, updated_at = ?11, edited_at = ?12\n"
      "WHERE id = ?1",
      p.id, p.name, address, p.email, p.phone, p.tax_id, p.default_currency, p.default_due_terms,
      p.notes, p.archived, now, edited_at.value_or(now)));
  return {};
}

DbResult<std::vector<Party>> select_parties_by_profile(Connection& db, std::string_view profile_id,
                                                       bool include_archived) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(party_select(include_archived
                                  ? "WHERE profile_id = ?1 ORDER BY name"
                                  : "WHERE profile_id = ?1 AND archived = 0 ORDER BY name")));
  QV_TRY(stmt.bind_all(profile_id));
  return collect_parties(stmt);
}

DbResult<std::vector<Party>> search_parties_by_name(Connection& db, std::string_view profile_id,
                                                    std::string_view query, bool include_archived) {
  // The wildcard is added after escaping, which makes this a prefix search: "ac" gives "ac%", and
  // an empty query matches every name.
  const std::string pattern = escape_like_pattern(query) + "%";
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(party_select(
          include_archived ? "WHERE profile_id = ?1 AND name LIKE ?2 ESCAPE '\\' ORDER BY name"
                           : "WHERE profile_id = ?1 AND archived = 0 AND name LIKE ?2 ESCAPE '\\' "
                             "ORDER BY name")));
  QV_TRY(stmt.bind_all(profile_id, pattern));
  return collect_parties(stmt);
}

// Finds archived parties as well, unlike the lists, which leave them out unless asked.
DbResult<Party> select_party_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(party_select("WHERE id = ?1")));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  return map_party_row(stmt);
}

DbResult<void> set_party_archived(Connection& db, std::string_view id, bool archived) {
  QV_TRY(db.execute("UPDATE counterparties SET archived = ?2, updated_at = ?3, edited_at = ?3 WHERE id = ?1", id,
                    archived, now_unix_secs(db)));
  // SQLite counts matched rows even when the values stay the same, so archiving an archived party
  // succeeds and zero means the id is unknown.
  if (db.changes() == 0) return unexpected(DbError::not_found());
  return {};
}

}  // namespace quorvane
