/*
 * Keeps an index of the one- and two-character pieces of the list rows' text, and a count of each
 * piece per profile. The triggers only mark a row's id; the real work is done later by
 * index_marked, which reads the marks in chunks, compares what each row holds now with what was
 * recorded for it, and writes the difference. The recorded grams must state exactly what the index
 * holds for a row, because removals and counts are worked out from them and not from the old text.
 * Index rows, counts, records and cleared marks therefore change together in one savepoint.
 */
#include "db/short_search.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "json/value.h"
#include "json/writer.h"
#include "model/document.h"

namespace quorvane {

namespace {

// A mark is added once however often a row is written before the index
// catches up; no conflict clause, since that of the statement firing the
// trigger would win.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE document_short_search (
  gram TEXT NOT NULL,
  doc_rowid INTEGER NOT NULL,
  PRIMARY KEY (gram, doc_rowid)
) WITHOUT ROWID;
CREATE TABLE document_short_search_counts (
  profile_id TEXT NOT NULL,
  gram TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (profile_id, gram)
) WITHOUT ROWID;
CREATE TABLE document_short_search_rows (
  doc_rowid INTEGER PRIMARY KEY,
  profile_id TEXT NOT NULL,
  grams TEXT NOT NULL
);
CREATE TABLE document_short_search_stale (
  doc_rowid INTEGER PRIMARY KEY
);
CREATE TRIGGER document_list_short_search_insert AFTER INSERT ON document_list BEGIN
  INSERT INTO document_short_search_stale(doc_rowid) SELECT NEW.doc_rowid
    WHERE NOT EXISTS (SELECT 1 FROM document_short_search_stale WHERE doc_rowid = NEW.doc_rowid);
END;
CREATE TRIGGER document_list_short_search_delete AFTER DELETE ON document_list BEGIN
  INSERT INTO document_short_search_stale(doc_rowid) SELECT OLD.doc_rowid
    WHERE NOT EXISTS (SELECT 1 FROM document_short_search_stale WHERE doc_rowid = OLD.doc_rowid);
END;
INSERT INTO document_short_search_stale(doc_rowid) SELECT doc_rowid FROM document_list;
)sql";

// The marked rows read a chunk at a time, in rowid order from just after
// the last one read: what the list holds of each now, and what it was
// indexed under.
constexpr std::string_view kMarkedSql =
    "SELECT s.doc_rowid, l.doc_rowid IS NOT NULL, l.profile_id, l.number_text, l.party_name, l.reference, "
    "r.profile_id, r.grams FROM document_short_search_stale s LEFT JOIN document_list l ON l.doc_rowid = "
    "s.doc_rowid LEFT JOIN document_short_search_rows r ON r.doc_rowid = s.doc_rowid WHERE s.doc_rowid > ?1 "
    "ORDER BY s.doc_rowid LIMIT 16384";

// Whether a byte starts a character of UTF-8 text.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

// index_anew compares two gram lists as wholes and minus runs set_difference over them, so both
// depend on the sorted order.
struct Indexed {
  std::string profile_id;
  std::vector<std::string> grams;  // sorted, each once
};

// One marked row before and after. Without `now` the row has left the list, without `was` it was
// not indexed yet, and with neither it came and went between two updates, so that only its mark is
// left to clear.
struct Marked {
  std::int64_t rowid = 0;
  std::optional<Indexed> now;
  std::optional<Indexed> was;
};

// Reads back the array record_row wrote. Anything but an array of strings is an error that stops
// the whole update, since wrong old grams would leave index rows and counts behind.
DbResult<std::vector<std::string>> grams_of_json(const std::string& text) {
  auto value = json::parse_value(text);
  if (!value || !value->is_array()) return unexpected(DbError::json("the short search's grams do not read"));
  std::vector<std::string> grams;
  for (const json::Value& g : value->items()) {
    if (!g.is_string()) return unexpected(DbError::json("the short search's grams do not read"));
    grams.push_back(g.as_string());
  }
  // Sorted again here, so that set_difference does not depend on the order of the stored text.
  std::sort(grams.begin(), grams.end());
  return grams;
}

// The column numbers follow the select list of kMarkedSql: 0 and 1 are the mark and whether the
// list still has the row, 2 to 5 the list's values, 6 and 7 the earlier record. A change to that
// statement has to be made here too.
DbResult<Marked> read_marked(const Statement& stmt) {
  Marked m;
  QV_ASSIGN_OR_RETURN(m.rowid, stmt.read_i64(0));
  QV_ASSIGN_OR_RETURN(const std::int64_t listed, stmt.read_i64(1));
  if (listed != 0) {
    Indexed now;
    QV_ASSIGN_OR_RETURN(now.profile_id, stmt.read_text(2));
    // Each text is cut up on its own, so no pair joins the end of one field to the start of the
    // next. A NULL field adds nothing.
    for (const int column : {3, 4, 5}) {
      QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(column));
      if (text) add_short_search_grams(*text, now.grams);
    }
    // std::unique drops only neighbouring repeats, so the sort comes first. The text "AA" gives a,
    // a, aa and ends as a, aa; a repeat left in would break the index's primary key and count the
    // row twice.
    std::sort(now.grams.begin(), now.grams.end());
    now.grams.erase(std::unique(now.grams.begin(), now.grams.end()), now.grams.end());
    m.now = std::move(now);
  }
  // The record's profile_id is NOT NULL, so a NULL here means that the join found no record.
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> was_profile, stmt.read_optional_text(6));
  if (was_profile) {
    QV_ASSIGN_OR_RETURN(const std::string was_grams, stmt.read_text(7));
    QV_ASSIGN_OR_RETURN(std::vector<std::string> grams, grams_of_json(was_grams));
    m.was = Indexed{.profile_id = *was_profile, .grams = std::move(grams)};
  }
  return m;
}

// What a chunk of marked rows changes, gathered before any of it is
// written: each profile's gram counts summed (rows of one profile share
// most of their grams), and the index rows taken out and put in, each
// written in the index's order so that the writes of a large fill touch
// its pages one after another.
struct ChunkWrites {
  // The net change for a profile and gram; it is negative when more rows lose the gram than gain
  // it.
  std::map<std::pair<std::string, std::string>, std::int64_t> counts;
  std::vector<std::pair<std::string, std::int64_t>> out;
  std::vector<std::pair<std::string, std::int64_t>> in;
};

// Serves both the delete and the insert, which take the gram as ?1 and the row id as ?2. It sorts
// the caller's list in place.
DbResult<void> write_index_rows(Connection& db, std::string_view sql,
                                std::vector<std::pair<std::string, std::int64_t>>& rows) {
  std::sort(rows.begin(), rows.end());
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(sql));
  for (const auto& [gram, rowid] : rows) {
    QV_TRY(stmt->bind_all(gram, rowid));
    QV_TRY(stmt->step());
    stmt->reset();
  }
  return {};
}

std::vector<std::string> minus(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Makes the record match what the index will hold for the row once the chunk is written: removed
// when the row has left the list, otherwise replaced whole.
DbResult<void> record_row(Connection& db, const Marked& m) {
  if (!m.now) {
    QV_ASSIGN_OR_RETURN(CachedStatement gone,
                        db.prepare_cached("DELETE FROM document_short_search_rows WHERE doc_rowid = ?1"));
    QV_TRY(gone->bind_all(m.rowid));
    QV_TRY(gone->step());
    return {};
  }
  std::string grams;
  {
    json::Writer w(grams);
    w.begin_array();
    for (const std::string& g : m.now->grams) w.string(g);
    w.end_array();
  }
  QV_ASSIGN_OR_RETURN(CachedStatement put,
                      db.prepare_cached("INSERT OR REPLACE INTO document_short_search_rows(doc_rowid, profile_id, "
                                        "grams) VALUES (?1, ?2, ?3)"));
  QV_TRY(put->bind_all(m.rowid, m.now->profile_id, grams));
  QV_TRY(put->step());
  return {};
}

// Gathers only the difference when the profile is unchanged. A text going from "ab" to "ac" takes
// out ab and b, puts in ac and c, and leaves a alone. When the profile changed, every old gram
// goes out and every new one in, because the counts are kept per profile.
DbResult<void> index_anew(Connection& db, const Marked& m, ChunkWrites& writes) {
  const bool same_profile = m.now && m.was && m.now->profile_id == m.was->profile_id;
  // A write that left the grams and the profile alone needs no change; index_chunk still clears
  // its mark.
  if (same_profile && m.now->grams == m.was->grams) return {};
  const std::vector<std::string> none;
  const std::vector<std::string>& now = m.now ? m.now->grams : none;
  if (m.was) {
    for (const std::string& g : same_profile ? minus(m.was->grams, now) : m.was->grams) {
      writes.out.emplace_back(g, m.rowid);
      --writes.counts[{m.was->profile_id, g}];
    }
  }
  if (m.now) {
    for (const std::string& g : same_profile ? minus(now, m.was->grams) : now) {
      writes.in.emplace_back(g, m.rowid);
      ++writes.counts[{m.now->profile_id, g}];
    }
  }
  return record_row(db, m);
}

// Adds each net change to the stored count. With 3 stored, a change of -3 gives 0 and the row is
// then deleted, which keeps the rule that a missing row means none.
DbResult<void> move_counts(Connection& db, const ChunkWrites& writes) {
  QV_ASSIGN_OR_RETURN(CachedStatement add,
                      db.prepare_cached("INSERT INTO document_short_search_counts(profile_id, gram, n) VALUES (?1, "
                                        "?2, ?3) ON CONFLICT(profile_id, gram) DO UPDATE SET n = n + excluded.n"));
  QV_ASSIGN_OR_RETURN(CachedStatement drop,
                      db.prepare_cached("DELETE FROM document_short_search_counts WHERE profile_id = ?1 AND gram = "
                                        "?2 AND n <= 0"));
  for (const auto& [key, n] : writes.counts) {
    if (n == 0) continue;
    QV_TRY(add->bind_all(key.first, key.second, n));
    QV_TRY(add->step());
    add->reset();
    if (n < 0) {
      QV_TRY(drop->bind_all(key.first, key.second));
      QV_TRY(drop->step());
      drop->reset();
    }
  }
  return {};
}

// One chunk of marked rows from just after `after`; none left: false.
DbResult<bool> index_chunk(Connection& db, std::int64_t& after) {
  // The whole chunk is read, and the reading statement given up, before any table it joins is
  // written.
  std::vector<Marked> chunk;
  {
    QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kMarkedSql));
    QV_TRY(stmt->bind_all(after));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(Marked m, read_marked(*stmt));
      chunk.push_back(std::move(m));
    }
  }
  if (chunk.empty()) return false;
  ChunkWrites writes;
  for (const Marked& m : chunk) QV_TRY(index_anew(db, m, writes));
  // Deletes go before inserts: a row that moved to another profile can have the same gram and row
  // id in both lists, and inserting first would meet the row still there.
  QV_TRY(write_index_rows(db, "DELETE FROM document_short_search WHERE gram = ?1 AND doc_rowid = ?2", writes.out));
  QV_TRY(write_index_rows(db, "INSERT INTO document_short_search(gram, doc_rowid) VALUES (?1, ?2)", writes.in));
  QV_TRY(move_counts(db, writes));
  // The chunk was read in row id order without gaps, so this range covers exactly the marks just
  // handled.
  QV_ASSIGN_OR_RETURN(CachedStatement clear,
                      db.prepare_cached("DELETE FROM document_short_search_stale WHERE doc_rowid > ?1 AND "
                                        "doc_rowid <= ?2"));
  QV_TRY(clear->bind_all(after, chunk.back().rowid));
  QV_TRY(clear->step());
  after = chunk.back().rowid;
  return true;
}

// Looks for a mark first, so that an index already up to date opens no savepoint and writes
// nothing.
DbResult<void> index_marked(Connection& db) {
  QV_ASSIGN_OR_RETURN(CachedStatement any,
                      db.prepare_cached("SELECT EXISTS (SELECT 1 FROM document_short_search_stale)"));
  QV_ASSIGN_OR_RETURN(const bool row, any->step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t marked, any->read_i64(0));
  any->reset();
  if (marked == 0) return {};
  // The program's own upkeep, not the user's work.
  Bookkeeping bookkeeping(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  // Row ids can be negative, so a start at 0 would pass some marks by.
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool more, index_chunk(db, after));
    if (!more) break;
  }
  QV_TRY(sp.release());
  return {};
}

}  // namespace

std::string_view short_search_schema_sql() { return kSchema; }

// Appends to `grams` without clearing it or dropping repeats; read_marked does that after the last
// field. "Ab1" adds a, b, ab, 1, b1, and an empty text adds nothing.
void add_short_search_grams(std::string_view text, std::vector<std::string>& grams) {
  const std::string lowered = lower_case_full(text);
  std::size_t previous = std::string::npos;
  for (std::size_t at = 0; at < lowered.size();) {
    // Moves past the continuation bytes, so that a character of several bytes stays whole.
    std::size_t next = at + 1;
    while (next < lowered.size() && !starts_character(lowered[next])) ++next;
    grams.push_back(lowered.substr(at, next - at));
    if (previous != std::string::npos) grams.push_back(lowered.substr(previous, next - previous));
    previous = at;
    at = next;
  }
}

// Counts characters, not bytes: "éa" is three bytes but two characters and is taken. An empty
// needle is not.
bool short_search_takes(std::string_view needle) {
  std::size_t characters = 0;
  for (const char c : needle) {
    if (starts_character(c)) ++characters;
  }
  return characters >= 1 && characters <= 2;
}

DbResult<void> bring_short_search_up_to_date_at_open(Connection& db) {
  if (db.read_only()) return {};
  auto done = index_marked(db);
  // Any other failure is answered as success, since the marks are still there for the next call.
  if (!done && db.in_transaction()) return done;
  return {};
}

// A read-only connection can only look: the index is usable when no mark is left, and a failed
// look counts as not up to date.
bool bring_short_search_up_to_date(Connection& db) {
  if (db.read_only()) {
    auto any = db.prepare_cached("SELECT EXISTS (SELECT 1 FROM document_short_search_stale)");
    if (!any) return false;
    auto row = (*any)->step();
    if (!row || !*row) return false;
    auto marked = (*any)->read_i64(0);
    (*any)->reset();
    return marked && *marked == 0;
  }
  return static_cast<bool>(index_marked(db));
}

}  // namespace quorvane
