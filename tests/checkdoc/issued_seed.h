#pragma once
// Issued documents for the check tests, written through the storage
// functions that issuing itself uses: a draft row, then the issue record
// with its PDF, then any later status. Profiles and types are plain rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checkdoc/check_file.h"
#include "db/documents.h"
#include "db/documents_fixture.h"
#include "db/settings.h"
#include "json/json.h"
#include "util/sha256.h"
#include "model/layout_json.h"

namespace quorvane::testing {

struct IssuedSeed {
  std::string id;
  std::string profile_id = "p1";
  std::string number;
  Status status = Status::issued;
  std::string party_name = "Client";
  std::string issue_date = "2026-01-05";
  bool check_code = false;
  std::optional<std::string> printed_code = std::nullopt;
  std::vector<std::uint8_t> pdf = {};
  std::string pdf_path = "/nonexistent/qv.pdf";
  bool duplicate = false;
  std::int64_t created_at = 1;
  std::optional<std::string> valid_until = std::nullopt;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A profile and its type "t-{id}" named "Invoice".
inline void seed_profile(Connection& db, const std::string& id) {
  add_profile(db, id);
  // Whole enough for the profile reads of the commands.
  if (!db.execute("UPDATE profiles SET number_style = 'comma_thousands_period_decimal', date_style = 'ymd' "
                  "WHERE id = ?1",
                  id)) {
    ADD_FAILURE() << "profile " << id;
  }
  auto r = db.execute(
      "INSERT INTO doc_types(id, profile_id, name, prefix, next_number, reset_yearly, purpose, layout_json, "
      "created_at, updated_at) VALUES ('t-' || ?1, ?1, 'Invoice', 'INV-', 1, 0, 'sales', ?2, 1, 1)",
      id, kMinimalLayoutJson);
  if (!r) ADD_FAILURE() << r.error().message;
}

inline void seed_issued(Connection& db, const IssuedSeed& s) {
  Document d = sample_document(s.id, s.profile_id, "t-" + s.profile_id);
  d.number_text = s.number;
  d.party.name = s.party_name;
  d.issue_date = s.issue_date;
  d.valid_until = s.valid_until;
  d.layout.check_code = s.check_code;
  d.layout.printed_check_code = s.printed_code;
  d.duplicate_flag = s.duplicate;
  d.status = Status::draft;
  // An imported duplicate keeps the number of the document it copies, so
  // it never meets the number index of the profile's own documents.
  ASSERT_TRUE(insert_document_row(db, d, std::nullopt, s.created_at)) << s.id;
  const DocumentIssueRecord record{.issuer_json = json::to_json(d.issuer),
                                   .layout_json = write_layout_json(d.layout),
                                   .totals_json = totals_with_gross(100),
                                   .pdf_bytes = s.pdf,
                                   .pdf_sha256 = sha256_hex(s.pdf),
                                   .pdf_path = s.pdf_path};
  ASSERT_TRUE(mark_document_issued_row(db, s.id, record)) << s.id;
  if (s.status != Status::issued) {
    ASSERT_TRUE(update_document_status(db, s.id, s.status)) << s.id;
  }
}

inline void seed_draft(Connection& db, const std::string& id, const std::string& number) {
  Document d = sample_document(id, "p1", "t-p1");
  d.number_text = number;
  ASSERT_TRUE(insert_document_row(db, d, std::nullopt, 1));
}

}  // namespace quorvane::testing
