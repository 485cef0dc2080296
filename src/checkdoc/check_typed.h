#pragma once
// Checking a number and a check code that someone typed from a paper copy:
// every issued, sent or void document of every profile with that number is
// a candidate, and the typed code is compared with the code each one
// printed, or else with the code its profile's secret gives. The check
// reads only; it writes nothing and creates no secret.
//
// Every function taking a connection runs on the caller's connection, held
// under the database lock for the whole call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/check_result.h"

namespace quorvane {

// The columns of a check candidate, in map_check_candidate_row's order; the
// lookups append their WHERE and ORDER BY.
inline constexpr std::string_view kCheckCandidateSelect =
    "SELECT d.id, d.profile_id, p.display_name, d.number_text, t.name, d.issue_date,\n"
    "            d.party_json, d.status, d.valid_until\n"
    "     FROM documents d JOIN doc_types t ON t.id = d.type_id JOIN profiles p ON p.id = d.profile_id";

// Candidates by number: ASCII case ignored, drafts never; own documents
// before imported duplicates, then the oldest first.
inline constexpr std::string_view kCheckCandidatesByNumber =
    " WHERE d.number_text = ?1 COLLATE NOCASE AND d.status != 'draft'\n"
    "         ORDER BY d.imported_duplicate, d.created_at";

// The current row of a statement selecting kCheckCandidateSelect. A party
// snapshot that does not read gives an empty recipient; a required column
// that is NULL or of another storage class fails with the storage error.
DbResult<CheckedDocument> map_check_candidate_row(const Statement& stmt);

// The check code a user typed, as "XXXX-XXXX": ASCII letters upper-cased,
// spaces and "-" dropped wherever they stand, I and L read as 1 and O as 0.
// None when anything else is outside the code alphabet (U, tabs, any
// character above U+007F) or when other than 8 symbols remain.
std::optional<std::string> normalise_typed_check_code(std::string_view typed);

// Equal texts, compared without leaving early at the first difference: a
// guess learns nothing from the time a comparison takes.
bool check_codes_equal(std::string_view a, std::string_view b);

// The verdict on a typed number and code. "malformed" comes before any
// database access; otherwise the candidates are all read first, then each
// is tried in order: its printed code when its layout holds one, else the
// code its profile's secret gives, when the layout prints a code and the
// profile has a secret. Storage failures end the check with the error.
DbResult<CodeCheckResult> check_document_code_body(Connection& db, std::string_view typed_number,
                                                   std::string_view typed_code);

}  // namespace quorvane
