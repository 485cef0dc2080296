/*
 * Reads documents in narrow forms: briefs for lists and sums, payment and credit amounts for
 * balances, and keys for walks of number series. One column table drives both the select lists,
 * built at compile time, and the mapping of rows, so the two stay in step. A scope becomes SQL
 * text with fixed parameter numbers, then the reader binds, steps and maps it in batches. Balance
 * amounts are gathered by document id in separate statements and joined to a brief in memory. The
 * numbered reads share one select and one row reader and differ in their filters; reads by a list
 * of ids pass it as one JSON array.
 */
#include "db/document_briefs.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "json/writer.h"

#include "db/column_table.h"
#include "db/documents.h"
#include "model/issuer_snap.h"
#include "model/layout_json.h"
#include "model/line_json.h"
#include "model/printed_fields.h"
#include "model/party_snap.h"

namespace quorvane {

namespace {

// Turns a JSON read's failure into a DbError that keeps its message, so that the column readers
// below can return it through the same macros as an SQLite failure.
template <class T>
DbResult<T> json_column(json::JsonResult<T> read) {
  if (!read) return unexpected(DbError::json(std::move(read).error().message));
  return std::move(read).value();
}

using BriefColumn = columns::Column<columns::ReadOnly, DocumentBrief>;

// For columns that go into their member without decoding; the member is fixed at compile time, so
// the table can be constexpr.
template <auto Member>
constexpr BriefColumn brief_column(std::string_view name) {
  return {.name = name, .read = &columns::read_member<DocumentBrief, Member>};
}

DbResult<void> read_party_name(const Statement& stmt, int index, DocumentBrief& b) {
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(index));
  QV_ASSIGN_OR_RETURN(PartySnap party, json_column(read_party_snap_from_json_text(text)));
  b.party_name = std::move(party.name);
  return {};
}

DbResult<void> read_totals(const Statement& stmt, int index, DocumentBrief& b) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(index));
  // NULL leaves the totals absent, which balance_amounts_of passes on as an absent gross, not as
  // zero.
  if (text) {
    QV_ASSIGN_OR_RETURN(b.totals, json_column(read_totals_from_json_text(*text)));
  }
  return {};
}

DbResult<void> read_no_lines(const Statement& stmt, int index, DocumentBrief& b) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> none, stmt.read_optional_i64(index));
  // The column holds 1 when lines_json is exactly '[]' and 0 for other text. NULL, which a Figures
  // read selects, is not 1 either, so has_lines then stays true.
  b.has_lines = none != std::optional<std::int64_t>(1);
  return {};
}

// Read after the purpose, the valid-until date and whether the document
// has lines, which decide what the layout is read for.
DbResult<void> read_list_layout(const Statement& stmt, int index, DocumentBrief& b) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(index));
  if (text) {
    QV_ASSIGN_OR_RETURN(const Layout layout, json_column(read_layout_from_json_text(*text)));
    // A document with lines keeps the default true without a look at its layout, even when the
    // layout was fetched for its valid-until date.
    if (!b.has_lines) b.prints_totals = layout_prints_totals(layout);
    // Without a date the member stays none. With one it becomes true or false, but only if a
    // layout was stored: a NULL layout leaves it none as well.
    if (b.valid_until) b.valid_until_printed = layout_prints_field(layout, b.purpose, "valid_until");
  }
  return {};
}

// The columns of a brief, by the names they are read under, in reading
// order. Of the issuer snapshot only the signer's name is taken, by SQLite
// (a damaged snapshot fails the read with SQLite's "malformed JSON"), and
// the layout is read only for a document without lines or with a
// valid-until date, so a list decodes neither for an ordinary invoice. The party snapshot and the totals are
// small and read whole, so that a damaged one is the same JSON error a
// whole-document read gives. The last kListRowOnly columns are selected
// for BriefDetail::ListRow only, and as NULL otherwise.
constexpr std::array kBriefColumns{
    brief_column<&DocumentBrief::id>("id"),
    brief_column<&DocumentBrief::type_id>("type_id"),
    brief_column<&DocumentBrief::number_text>("number_text"),
    BriefColumn{.name = "status", .read = &columns::read_enum_member<DocumentBrief, &DocumentBrief::status>},
    brief_column<&DocumentBrief::duplicate_flag>("imported_duplicate"),
    BriefColumn{.name = "purpose",
                .read = &columns::read_enum_member<DocumentBrief, &DocumentBrief::purpose>,
                .joined = "t.purpose"},
    BriefColumn{.name = "party_json", .read = &read_party_name},
    brief_column<&DocumentBrief::currency>("currency"),
    brief_column<&DocumentBrief::issue_date>("issue_date"),
    brief_column<&DocumentBrief::due_date>("due_date"),
    brief_column<&DocumentBrief::reference>("reference"),
    brief_column<&DocumentBrief::valid_until>("valid_until"),
    brief_column<&DocumentBrief::original_doc_id>("original_doc_id"),
    brief_column<&DocumentBrief::signer_id>("signer_id"),
    BriefColumn{.name = "totals_json", .read = &read_totals},
    BriefColumn{.name = "signer_name",
                .read = &columns::read_member<DocumentBrief, &DocumentBrief::signer_name>,
                .joined = "CASE WHEN d.status <> 'draft' THEN json_extract(d.issuer_json, '$.signer.name') END "
                          "AS signer_name"},
    BriefColumn{.name = "no_lines", .read = &read_no_lines, .joined = "d.lines_json = '[]' AS no_lines"},
    BriefColumn{.name = "list_layout",
                .read = &read_list_layout,
                .joined = "CASE WHEN d.lines_json = '[]' OR d.valid_until IS NOT NULL THEN d.layout_snapshot_json "
                          "END AS list_layout"},
};
constexpr std::span<const BriefColumn> kBriefTable{kBriefColumns};
// Counts the tail of the table: signer_name, no_lines and list_layout. A new column for lists only
// goes at the end and raises this number; otherwise a Figures read would select it, or lose a
// column it needs to the NULLs.
constexpr std::size_t kListRowOnly = 3;

// Both details yield the same column names in the same order, so a single row mapper serves either
// statement.
template <BriefDetail Detail>
constexpr auto brief_select_list() {
  columns::SqlText<columns::kSqlCapacity> sql;
  sql += "SELECT ";
  if constexpr (Detail == BriefDetail::ListRow) {
    columns::append_select_list(sql, kBriefTable, "d.");
  } else {
    columns::append_select_list(sql, kBriefTable.first(kBriefTable.size() - kListRowOnly), "d.");
    // The names stay in the result although the values are NULL, because the reader looks up the
    // position of every column of the table by name.
    for (const BriefColumn& c : kBriefTable.last(kListRowOnly)) {
      sql += ", NULL AS ";
      sql += c.name;
    }
  }
  return sql;
}
constexpr auto kListRowSelect = brief_select_list<BriefDetail::ListRow>();
constexpr auto kFiguresSelect = brief_select_list<BriefDetail::Figures>();

// `positions` runs parallel to kBriefTable. The columns are read in the table's order, which
// read_list_layout relies on: purpose, valid_until and has_lines must be set in `b` before it
// runs.
DbResult<DocumentBrief> map_brief_row(const Statement& stmt, std::span<const int> positions) {
  DocumentBrief b;
  QV_TRY(columns::read_row_at(stmt, kBriefTable, positions, b));
  return b;
}

}  // namespace

std::vector<std::string_view> document_brief_column_names() { return columns::own_column_names(kBriefTable); }

// Each filter owns a fixed parameter number, whether or not the others are present. A scope with
// only a currency uses ?1 and ?6 and leaves the numbers between unused. DocumentBriefReader::open
// binds by the same numbers under the same conditions, so a filter added here needs its bind
// there.
std::string document_brief_select(const BriefScope& scope) {
  std::string sql(scope.detail == BriefDetail::ListRow ? kListRowSelect.view() : kFiguresSelect.view());
  // A credited document's few credit notes come from the index of links;
  // "+" keeps the profile's indexes from being walked instead.
  sql += scope.credited_doc_id ? " FROM documents d JOIN doc_types t ON t.id = d.type_id WHERE +d.profile_id = ?1"
                               : " FROM documents d JOIN doc_types t ON t.id = d.type_id WHERE d.profile_id = ?1";
  if (scope.party_id) sql += " AND d.party_id = ?2";
  if (scope.from) sql += " AND d.issue_date >= ?3";
  if (scope.to) sql += " AND d.issue_date <= ?4";
  if (scope.issued_or_sent_only) sql += " AND d.status IN ('issued', 'sent')";
  if (scope.search_text) {
    sql += " AND d.rowid IN (SELECT rowid FROM document_search WHERE document_search MATCH ?5)";
  }
  if (scope.currency) sql += " AND d.currency = ?6";
  // The type must be a credit note as well as linked. Together with creditable_only, which asks
  // for the purpose 'sales', this matches no document.
  if (scope.credited_doc_id) sql += " AND d.original_doc_id = ?7 AND t.purpose = 'credit'";
  if (scope.except_id) sql += " AND d.id <> ?8";
  if (scope.creditable_only) sql += " AND d.status IN ('issued', 'sent') AND t.purpose = 'sales'";
  // With a date range, a currency or a credited document the rows come from
  // that index and are put in creation order afterwards ("+" keeps the
  // creation index from being walked through the whole profile only to skip
  // most of it).
  const bool narrowed = scope.from || scope.to || scope.currency || scope.credited_doc_id;
  const std::string_view by = narrowed ? "+d.created_at" : "d.created_at";
  sql += " ORDER BY ";
  sql += by;
  // rowid settles documents created at the same moment, and it turns round together with
  // created_at. Newest first is therefore the exact reverse of the other order, ties included.
  sql += scope.newest_first ? " DESC, d.rowid DESC" : ", d.rowid";
  return sql;
}

// Counts UTF-8 characters, not bytes, by skipping continuation bytes, those whose top two bits are
// 10. "é1" is three bytes but two characters and is refused; "aé1" has three characters and is
// taken.
bool search_index_takes(std::string_view text) {
  std::size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
  }
  return characters >= 3;
}

DbResult<DocumentBriefReader> DocumentBriefReader::open(Connection& db, const BriefScope& scope) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(document_brief_select(scope)));
  QV_TRY(stmt.bind(1, scope.profile_id));
  if (scope.party_id) QV_TRY(stmt.bind(2, *scope.party_id));
  if (scope.from) QV_TRY(stmt.bind(3, *scope.from));
  if (scope.to) QV_TRY(stmt.bind(4, *scope.to));
  if (scope.search_text) {
    // One phrase of the whole text: its quotes doubled, nothing in it read
    // as a query operator.
    std::string phrase = "\"";
    // The text say "hi" becomes "say ""hi""" with the outer quotes added, which FTS5 reads as one
    // string. Without the doubling, a quote in the text would end the phrase early and the rest
    // would be parsed as query syntax.
    for (const char c : *scope.search_text) {
      phrase += c;
      if (c == '"') phrase += '"';
    }
    phrase += '"';
    QV_TRY(stmt.bind(5, phrase));
  }
  if (scope.currency) QV_TRY(stmt.bind(6, *scope.currency));
  if (scope.credited_doc_id) QV_TRY(stmt.bind(7, *scope.credited_doc_id));
  if (scope.except_id) QV_TRY(stmt.bind(8, *scope.except_id));
  return DocumentBriefReader(std::move(stmt));
}

// When a row fails, the briefs already read in this call are lost with it; those of earlier calls
// are not affected. A count of 0 returns nothing and does not end the reader.
DbResult<std::vector<DocumentBrief>> DocumentBriefReader::next(std::size_t count) {
  std::vector<DocumentBrief> briefs;
  // Found by name once per read, not per row: a list reads many.
  std::vector<int> positions;
  while (!done_ && briefs.size() < count) {
    // Set before the step and cleared only once a row has been fully mapped, so the end of the
    // rows and each error return leave the reader done. A later call then does not step the
    // statement again, which in SQLite could start the query over from its first row.
    done_ = true;
    QV_ASSIGN_OR_RETURN(const bool row, stmt_.step());
    if (!row) break;
    // Looked up only when there is a row to map. The vector is local, so each call with rows finds
    // the positions once more.
    if (positions.empty()) {
      QV_ASSIGN_OR_RETURN(positions, columns::column_positions(stmt_, kBriefTable));
    }
    QV_ASSIGN_OR_RETURN(DocumentBrief brief, map_brief_row(stmt_, positions));
    briefs.push_back(std::move(brief));
    done_ = false;
  }
  return briefs;
}

DbResult<std::vector<DocumentBrief>> select_document_briefs(Connection& db, const BriefScope& scope) {
  QV_ASSIGN_OR_RETURN(DocumentBriefReader reader, DocumentBriefReader::open(db, scope));
  return reader.next(std::numeric_limits<std::size_t>::max());
}

DbResult<std::optional<std::string>> select_nth_newest_issue_date(Connection& db, std::string_view profile_id,
                                                                   std::uint32_t count) {
  // Without this, 0 would be bound as the offset -1, which SQLite treats as 0, and the newest date
  // would be returned.
  if (count == 0) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kNthNewestIssueDateSql));
  QV_TRY(stmt.bind(1, profile_id));
  // A count of 1 skips no rows. Documents sharing a date count separately: of the dates
  // 2024-05-02, 2024-05-02 and 2024-04-30, a count of 2 still gives 2024-05-02.
  QV_TRY(stmt.bind(2, static_cast<std::int64_t>(count) - 1));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string date, stmt.read_text(0));
  return std::optional<std::string>(std::move(date));
}

namespace {

// A JSON array of the values, for one statement to take through json_each.
template <class T, class Write>
std::string json_array_of(std::span<const T> values, Write write) {
  std::string list;
  json::Writer w(list);
  w.begin_array();
  for (const T& value : values) write(w, value);
  w.end_array();
  return list;
}

// The balance additions of the documents `scope` (a condition on the
// documents row d) names, its parameters bound by `bind_scope`.
template <class Bind>
DbResult<std::unordered_map<std::string, BalanceAdditions>> read_balance_additions(Connection& db,
                                                                                   std::string_view scope,
                                                                                   const Bind& bind_scope) {
  // An entry is made only when a payment or credit is added, so a document with neither is missing
  // from the map and callers must treat that as nothing to add.
  std::unordered_map<std::string, BalanceAdditions> additions;
  {
    // Each document's payments in the one order every sum of them is made in.
    QV_ASSIGN_OR_RETURN(Statement stmt,
                        db.prepare("SELECT p.document_id, p.amount_minor FROM documents d "
                                   "JOIN payments p ON p.document_id = d.id WHERE " +
                                   std::string(scope) + " ORDER BY p.document_id, p.paid_on, p.id"));
    // The scope's text goes into both statements, so `bind_scope` runs twice and must bind the
    // same parameters each time. The text has to name its document columns through the alias d.
    QV_TRY(bind_scope(stmt));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
      QV_ASSIGN_OR_RETURN(const std::int64_t amount, stmt.read_i64(1));
      additions[std::move(id)].payments.push_back(amount);
    }
  }
  // The credit notes that count towards a document of the scope, wherever
  // they are kept, found through the link's index.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT n.original_doc_id, n.totals_json FROM documents d CROSS JOIN documents n "
                                 "ON n.original_doc_id = d.id WHERE " +
                                 std::string(scope) + " AND n.status IN ('issued', 'sent') ORDER BY n.rowid"));
  // CROSS JOIN makes SQLite keep the written join order: the scope's documents first, then the
  // notes linked to each. The condition thus limits the outer loop, and the notes table is not the
  // starting point.
  QV_TRY(bind_scope(stmt));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return additions;
    QV_ASSIGN_OR_RETURN(std::string original, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(1));
    // A note without totals adds no entry to the credits, not even a zero.
    if (!text) continue;
    QV_ASSIGN_OR_RETURN(const Totals totals, json_column(read_totals_from_json_text(*text)));
    // The gross is added as stored, with its sign unchanged; how it weighs in the balance is left
    // to whoever uses the amounts.
    additions[std::move(original)].credits.push_back(totals.gross);
  }
}

}  // namespace

DbResult<std::unordered_map<std::string, BalanceAdditions>> select_balance_additions(
    Connection& db, std::string_view profile_id, std::optional<std::string_view> party_id) {
  return read_balance_additions(db, party_id ? "d.profile_id = ?1 AND d.party_id = ?2" : "d.profile_id = ?1",
                                [&](Statement& stmt) -> DbResult<void> {
                                  QV_TRY(stmt.bind(1, profile_id));
                                  // ?2 stands in the statement only when a party is given, so it
                                  // is bound under the same condition; binding a parameter the
                                  // statement lacks is an SQLite range error.
                                  if (party_id) QV_TRY(stmt.bind(2, *party_id));
                                  return {};
                                });
}

DbResult<std::unordered_map<std::string, BalanceAdditions>> select_balance_additions_of(
    Connection& db, std::span<const std::string> ids) {
  // No ids means no documents, and neither statement is prepared.
  if (ids.empty()) return std::unordered_map<std::string, BalanceAdditions>{};
  const std::string list = json_array_of(ids, [](json::Writer& w, const std::string& id) { w.string(id); });
  // The ids travel as one bound JSON array, so the SQL text is the same for any number of them and
  // SQLite's limit on parameters does not matter. An id given twice still matches its document
  // once, and no amount is doubled.
  return read_balance_additions(db, "d.id IN (SELECT value FROM json_each(?1))",
                                [&](Statement& stmt) -> DbResult<void> {
                                  QV_TRY(stmt.bind_all(list));
                                  return {};
                                });
}

BalanceAmounts balance_amounts_of(const DocumentBrief& brief,
                                  const std::unordered_map<std::string, BalanceAdditions>& additions) {
  BalanceAmounts amounts{.gross = brief.totals ? std::optional<std::int64_t>(brief.totals->gross) : std::nullopt};
  // A missing entry leaves both lists empty. The map must come from a read whose scope covers this
  // document, since one left out of it looks the same as one without payments or credits.
  if (const auto found = additions.find(brief.id); found != additions.end()) {
    amounts.payments = found->second.payments;
    amounts.credits = found->second.credits;
  }
  return amounts;
}

namespace {

// The key's columns, in read_numbered_key's order, then the run's value.
std::string numbered_keys_select(std::string_view filter) {
  // Ends in AND, so `filter` must begin with a condition and cannot be empty. It may go on past
  // the conditions, as the "below" select does with its ORDER BY.
  std::string sql =
      "SELECT d.rowid, d.type_id, d.number_text, d.issue_date, d.status, d.created_at, " +
      std::string(kNumberRunValue) +
      " FROM documents d WHERE d.profile_id = ?1 AND d.number_text IS NOT NULL AND d.imported_duplicate = 0 "
      "AND d.status <> 'draft' AND ";
  sql += filter;
  return sql;
}

// Reads by position, so the column order of numbered_keys_select and the indexes here have to
// change together. The seventh column, the run's value, is left for the caller that wants it.
DbResult<NumberedDocumentKey> read_numbered_key(const Statement& stmt) {
  NumberedDocumentKey k;
  QV_ASSIGN_OR_RETURN(k.rowid, stmt.read_i64(0));
  QV_ASSIGN_OR_RETURN(k.type_id, stmt.read_text(1));
  QV_ASSIGN_OR_RETURN(k.number_text, stmt.read_text(2));
  QV_ASSIGN_OR_RETURN(k.issue_date, stmt.read_text(3));
  QV_ASSIGN_OR_RETURN(k.status, enum_column<Status>(stmt, 4));
  QV_ASSIGN_OR_RETURN(k.created_at, stmt.read_i64(5));
  return k;
}

DbResult<std::vector<NumberedDocumentKey>> read_numbered_keys(Statement& stmt) {
  std::vector<NumberedDocumentKey> keys;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return keys;
    QV_ASSIGN_OR_RETURN(NumberedDocumentKey k, read_numbered_key(stmt));
    keys.push_back(std::move(k));
  }
}

// The least text above every text that begins with `prefix`, none when
// there is none (a prefix of only 0xFF bytes, or empty).
std::optional<std::string> text_after_prefix(std::string_view prefix) {
  // The last byte that can still grow is raised by one: "INV-" gives "INV." since '.' follows '-'
  // in ASCII. Trailing 0xFF bytes are dropped first because they have no successor, so "A"
  // followed by 0xFF gives "B", and the addition below cannot wrap to zero.
  std::string next(prefix);
  while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
  if (next.empty()) return std::nullopt;
  next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
  return next;
}

}  // namespace

std::string numbered_keys_dated_select() {
  return numbered_keys_select("d.issue_date >= ?2 AND d.issue_date <= ?3");
}

// INV-2024-007 has the prefix "INV-2024-" and the value 7; only the last run of digits counts. The
// expressions come from the shared constants because SQLite uses an index on an expression only
// when the query repeats the indexed expression.
std::string numbered_keys_in_run_select() {
  return numbered_keys_select(std::string(kNumberRunPrefix) + " = ?2 AND " + std::string(kNumberRunValue) +
                              " >= ?3 AND " + std::string(kNumberRunValue) + " <= ?4");
}

// Only the value is ordered. Texts such as A-7 and A-007 share prefix and value, so which of them
// comes first is not set.
std::string numbered_keys_below_select() {
  return numbered_keys_select(std::string(kNumberRunPrefix) + " = ?2 AND d.type_id = ?3 AND " +
                              std::string(kNumberRunValue) + " <= ?4 ORDER BY " + std::string(kNumberRunValue) +
                              " DESC");
}

// ?3 is the exclusive upper bound from text_after_prefix. It is NULL when no such bound exists,
// and then the lower bound alone decides.
std::string numbered_keys_starting_select() {
  return numbered_keys_select("d.number_text >= ?2 AND (?3 IS NULL OR d.number_text < ?3)");
}

DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_dated(Connection& db, std::string_view profile_id,
                                                                      std::string_view from, std::string_view to) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(numbered_keys_dated_select()));
  // Bound in the order of the parameter numbers: profile ?1, from ?2, to ?3. A `from` that sorts
  // after `to` gives an empty list, not an error.
  QV_TRY(stmt.bind_all(profile_id, from, to));
  return read_numbered_keys(stmt);
}

DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_in_run(Connection& db, std::string_view profile_id,
                                                                       std::string_view run_prefix,
                                                                       std::int64_t low, std::int64_t high) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(numbered_keys_in_run_select()));
  QV_TRY(stmt.bind_all(profile_id, run_prefix, low, high));
  return read_numbered_keys(stmt);
}

// Hands over rows as they are stepped instead of collecting them, so a visitor that stops early
// spares the rest of the series. The statement is still open while `visit` runs.
DbResult<void> visit_numbered_keys_below(Connection& db, std::string_view profile_id, std::string_view run_prefix,
                                         std::string_view type_id, std::int64_t high,
                                         const std::function<bool(NumberedDocumentKey&&, std::int64_t)>& visit) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(numbered_keys_below_select()));
  QV_TRY(stmt.bind_all(profile_id, run_prefix, type_id, high));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return {};
    QV_ASSIGN_OR_RETURN(NumberedDocumentKey k, read_numbered_key(stmt));
    QV_ASSIGN_OR_RETURN(const std::int64_t value, stmt.read_i64(6));
    // Stopping counts as success, just like running out of rows. A caller that needs to tell the
    // two apart must note it inside `visit`.
    if (!visit(std::move(k), value)) return {};
  }
}

DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_starting(Connection& db, std::string_view profile_id,
                                                                         std::string_view text_prefix) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(numbered_keys_starting_select()));
  // The prefix "R-1" becomes the range from "R-1" up to but not including "R-2", which takes in
  // R-1, R-10 and R-199.
  QV_TRY(stmt.bind_all(profile_id, text_prefix, text_after_prefix(text_prefix)));
  return read_numbered_keys(stmt);
}

DbResult<std::unordered_map<std::int64_t, NumberedDocumentDetail>> select_numbered_document_details(
    Connection& db, std::span<const std::int64_t> rowids) {
  std::unordered_map<std::int64_t, NumberedDocumentDetail> details;
  if (rowids.empty()) return details;
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT d.rowid, d.party_json, d.valid_until, d.issuer_json, d.void_reason "
                                 "FROM documents d WHERE d.rowid IN (SELECT value FROM json_each(?1))"));
  // Row ids that match no document have no entry in the result, and one given twice has a single
  // entry.
  QV_TRY(stmt.bind_all(json_array_of(rowids, [](json::Writer& w, std::int64_t id) { w.int64(id); })));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return details;
    QV_ASSIGN_OR_RETURN(const std::int64_t rowid, stmt.read_i64(0));
    NumberedDocumentDetail d;
    {
      QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(1));
      // A party snapshot that does not decode fails the whole call, so no partial map is returned.
      QV_ASSIGN_OR_RETURN(PartySnap party, json_column(read_party_snap_from_json_text(text)));
      d.party_name = std::move(party.name);
    }
    QV_ASSIGN_OR_RETURN(d.valid_until, stmt.read_optional_text(2));
    {
      QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(3));
      if (text) {
        // The issuer snapshot is decoded whole because the signer is wanted as a full record,
        // while a brief takes just the name through json_extract. A NULL snapshot leaves the
        // signer absent.
        QV_ASSIGN_OR_RETURN(IssuerSnap issuer, json_column(read_issuer_snap_from_json_text(*text)));
        d.signer = std::move(issuer.signer);
      }
    }
    QV_ASSIGN_OR_RETURN(d.void_reason, stmt.read_optional_text(4));
    details.insert_or_assign(rowid, std::move(d));
  }
}

// The statement returns rows in no set order, so they are first collected by id and then picked
// out in the order of `ids`.
DbResult<std::vector<Document>> select_documents_by_ids(Connection& db, std::span<const std::string> ids) {
  if (ids.empty()) return std::vector<Document>{};
  const std::string list = json_array_of(ids, [](json::Writer& w, const std::string& id) { w.string(id); });
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kDocumentSelect) + " WHERE d.id IN (SELECT value FROM json_each(?1))"));
  QV_TRY(stmt.bind_all(list));
  std::unordered_map<std::string, Document> found;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    QV_ASSIGN_OR_RETURN(Document doc, map_document_row(stmt));
    // Copied before `doc` is moved into the map, since moving the document takes its id along and
    // the key would be lost.
    std::string id = doc.id;
    found.emplace(std::move(id), std::move(doc));
  }
  std::vector<Document> docs;
  docs.reserve(found.size());
  for (const std::string& id : ids) {
    const auto it = found.find(id);
    if (it == found.end()) continue;
    docs.push_back(std::move(it->second));
    // The stored document has just been moved from, so its entry goes, and an id that is repeated
    // finds nothing the second time. The ids b, x, a, b with x unknown give the documents b and a.
    found.erase(it);
  }
  return docs;
}

bool layout_prints_totals(const Layout& layout) {
  if (layout.blocks.empty()) return true;
  for (const Block& block : layout.blocks) {
    // One shown totals block is enough, even beside a hidden one. A layout whose totals blocks are
    // all hidden falls through to false, the same as one without such a block.
    if (block.kind == BlockKind::totals && !block.hidden) return true;
  }
  return false;
}

}  // namespace quorvane
