/*
 * Confirms a typed number and check code against the documents stored under that number. The code
 * is first brought into the printed form, then check_document_code_body collects the candidates
 * and tries them in query order until one matches. Each is compared with the code kept in its
 * layout snapshot, or with one derived from its profile's secret. If none matches, the answer
 * depends on whether there was a code to compare with at all.
 */
#include "checkdoc/check_typed.h"

#include <cstdint>
#include <utility>

#include "checkdoc/check_code.h"
#include "db/queries.h"
#include "util/ascii.h"
#include "model/layout_json.h"
#include "model/party_snap.h"
#include "money/decimal.h"

namespace quorvane {

namespace {

// Any text other than these three, "issued" included, reads as issued.
Status status_of_text(std::string_view text) {
  if (text == "draft") return Status::draft;
  if (text == "sent") return Status::sent;
  if (text == "void") return Status::void_;
  return Status::issued;
}

// The symbol a typed character stands for; 0 for a character that is
// skipped, -1 for one that makes the code malformed.
int typed_symbol(unsigned char c) {
  // This 0 is the number zero, not the character '0' (48), so a typed zero is not skipped.
  if (c == ' ' || c == '-') return 0;
  // Each byte of a multi-byte character lands here, so a typographic dash makes the code malformed
  // where "-" is skipped.
  if (c >= 0x80) return -1;
  c = static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
  // These letters are missing from the alphabet, so they have to be mapped before the search below
  // would refuse them.
  if (c == 'I' || c == 'L') return '1';
  if (c == 'O') return '0';
  for (const char s : kCheckCodeAlphabet) {
    if (s == static_cast<char>(c)) return c;
  }
  return -1;
}

}  // namespace

DbResult<CheckedDocument> map_check_candidate_row(const Statement& stmt) {
  CheckedDocument d;
  QV_ASSIGN_OR_RETURN(d.document_id, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(d.profile_id, stmt.read_text(1));
  QV_ASSIGN_OR_RETURN(d.profile_name, stmt.read_text(2));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> number, stmt.read_optional_text(3));
  d.number_text = number.value_or(std::string());
  QV_ASSIGN_OR_RETURN(d.type_name, stmt.read_text(4));
  QV_ASSIGN_OR_RETURN(d.issue_date, stmt.read_text(5));
  QV_ASSIGN_OR_RETURN(const std::string party_json, stmt.read_text(6));
  auto party = read_party_snap_from_json_text(party_json);
  // derive_check_code hashes this name later, so it must stay exactly as stored, without trimming
  // or a change of case.
  if (party) d.recipient = std::move(party->name);
  QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(7));
  d.status = status_of_text(status);
  QV_ASSIGN_OR_RETURN(d.valid_until, stmt.read_optional_text(8));
  return d;
}

std::optional<std::string> normalise_typed_check_code(std::string_view typed) {
  std::string symbols;
  for (const char ch : typed) {
    const int s = typed_symbol(static_cast<unsigned char>(ch));
    if (s < 0) return std::nullopt;
    if (s == 0) continue;
    // A ninth symbol refuses the code instead of being cut off. "o1il abcd" has eight and becomes
    // "0111-ABCD".
    if (symbols.size() == 8) return std::nullopt;
    symbols.push_back(static_cast<char>(s));
  }
  if (symbols.size() != 8) return std::nullopt;
  return symbols.substr(0, 4) + "-" + symbols.substr(4);
}

bool check_codes_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differing bits pile up and are never cleared: '7' against '5' leaves 0x02 set, whatever the
    // later characters are.
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  // Read once through a volatile so the loop above cannot be cut short.
  volatile unsigned char result = diff;
  return result == 0;
}

DbResult<CodeCheckResult> check_document_code_body(Connection& db, std::string_view typed_number,
                                                   std::string_view typed_code) {
  const std::string number(trim_unicode_space(typed_number));
  const std::optional<std::string> code = normalise_typed_check_code(typed_code);
  if (!code) return CodeCheckResult::malformed();

  std::vector<CheckedDocument> candidates;
  {
    QV_ASSIGN_OR_RETURN(Statement stmt,
                        db.prepare(std::string(kCheckCandidateSelect) + std::string(kCheckCandidatesByNumber)));
    QV_TRY(stmt.bind_all(number));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(CheckedDocument d, map_check_candidate_row(stmt));
      candidates.push_back(std::move(d));
    }
  }
  if (candidates.empty()) return CodeCheckResult::unknown_number(number);

  QV_ASSIGN_OR_RETURN(Statement snapshot, db.prepare(row_sql::kLayoutSnapshot));
  // Set once a candidate had a code to compare with; it separates a wrong code from a document
  // that never had one.
  bool code_seen = false;
  for (const CheckedDocument& c : candidates) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::string> layout_json,
                        query_layout_snapshot_row(snapshot, c.document_id));
    if (!layout_json) return unexpected(DbError(SqliteError::no_row()));
    // Stays true when the layout cannot be parsed, so the derived code is still tried.
    bool enabled = true;
    auto layout = read_layout_from_json_text(*layout_json);
    if (layout) {
      if (layout->printed_check_code) {
        code_seen = true;
        if (check_codes_equal(*code, *layout->printed_check_code)) return CodeCheckResult::match(c);
        // A printed code settles the matter for this candidate. The derived code is not tried as
        // well, since the profile's secret may have been replaced after the printing.
        continue;
      }
      enabled = layout->check_code;
    }
    // Read even when the layout prints no code, so a storage error ends the check in that case
    // too.
    QV_ASSIGN_OR_RETURN(const std::optional<CheckSecret> secret, read_check_code_secret(db, c.profile_id));
    if (!secret || !enabled) continue;
    const std::string derived = derive_check_code(*secret, c.number_text, c.issue_date, c.recipient);
    if (check_codes_equal(*code, derived)) return CodeCheckResult::match(c);
    code_seen = true;
  }
  // The number as stored, which may differ in case from the typed one.
  const std::string& first = candidates.front().number_text;
  return code_seen ? CodeCheckResult::wrong_code(first) : CodeCheckResult::no_code_issued(first);
}

}  // namespace quorvane
