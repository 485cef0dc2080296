#pragma once
// The index of searches shorter than the trigram index can serve: of every
// records list row, each character of its number text, party name and
// reference, lower-cased as the list's text filter lower-cases them
// (lower_case_full), and each pair of neighbouring characters, so that a
// search of one or two characters reads the rows that hold it, and its
// count is one row's read.
//
// Tables (kept by the program, never by a function a trigger calls):
// - document_short_search (gram, doc_rowid): one row per gram of a list row;
// - document_short_search_counts (profile_id, gram, n): how many of a
//   profile's list rows hold a gram (no row: none);
// - document_short_search_rows (doc_rowid, profile_id, grams): what each
//   list row was indexed under, so that its grams can be taken out again;
// - document_short_search_stale (doc_rowid): the list rows written since,
//   marked by plain-SQL triggers on document_list whoever writes.
// The program brings the index up to date from the marks as it opens and
// before each search that reads it; until then a search does without it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// The schema's tables and triggers, and every list row marked, as one
// migration step runs them.
std::string_view short_search_schema_sql();

// The grams one text is indexed under: its lower-cased characters and
// pairs of neighbouring ones, each once, in no set order.
void add_short_search_grams(std::string_view text, std::vector<std::string>& grams);

// Whether the index serves the search of `needle` (already trimmed and
// lower-cased): one or two characters.
bool short_search_takes(std::string_view needle);

// Indexes the marked rows anew and clears their marks, in one savepoint.
// True when the index is up to date; false when it could not be brought so
// (a connection that cannot write, a failed write), which changes nothing
// and leaves the marks for the next time.
bool bring_short_search_up_to_date(Connection& db);

// The same as a file opens: a failure is only the next time's to mend,
// unless it left the connection inside a transaction, which is answered.
DbResult<void> bring_short_search_up_to_date_at_open(Connection& db);

}  // namespace quorvane
