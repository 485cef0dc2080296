/*
 * Each add_ helper runs one INSERT on the caller's connection and reports a failure as a non-fatal
 * test failure, so the test goes on and its later assertions run against the row that is missing.
 * Rows carry the ids of their parents, so a test adds a profile first, then its types and parties,
 * then documents, then payments. The two row structs give defaults to what a designated
 * initializer leaves out. The function sample_document stands apart: it builds a record in memory
 * for the code under test and writes nothing.
 */
#pragma once
// Rows for the document, payment and numbering tests, written with plain
// SQL so that the tests depend only on the schema: a profile, a document
// type, a party, documents and payments with just the columns a test cares
// about.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "model/builtin_layouts.h"
#include "model/document.h"

namespace quorvane::testing {

// The smallest layout text the layout reader accepts.
inline constexpr std::string_view kMinimalLayoutJson =
    R"({"v":1,"grid_mm":5.0,"dir":"ltr","blocks":[]})";

// ADD_FAILURE records this line of the header rather than the caller's, so the SQL goes into the
// message to tell which call went wrong.
inline void exec_or_fail(Connection& db, std::string_view sql) {
  auto r = db.execute_batch(sql);
  if (!r) ADD_FAILURE() << sql << ": " << r.error().message;
}

// The id also serves as display name and legal name, because ?1 is used three times. Both times
// are 1, far below any clock value.
inline void add_profile(Connection& db, const std::string& id, const std::string& currency = "EUR") {
  auto r = db.execute(
      "INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, "
      "created_at, updated_at) VALUES (?1, ?1, ?1, 1, ?2, 30, 'A4', 1, 1)",
      id, currency);
  if (!r) ADD_FAILURE() << "profile " << id << ": " << r.error().message;
}

struct TypeRow {
  std::string id{};
  std::string profile_id{};
  std::string purpose = "sales";
  std::string prefix = "INV-";
  std::int64_t next_number = 1;
  std::int64_t reset_yearly = 0;
  std::optional<std::int64_t> last_alloc_year = std::nullopt;
  std::optional<std::int64_t> pad = std::nullopt;
};

// The type's name is its id, again through a repeated ?1.
inline void add_type(Connection& db, const TypeRow& t) {
  auto r = db.execute(
      "INSERT INTO doc_types(id, profile_id, name, prefix, next_number, reset_yearly, "
      "last_alloc_year, pad, purpose, layout_json, created_at, updated_at) "
      "VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1)",
      t.id, t.profile_id, t.prefix, t.next_number, t.reset_yearly, t.last_alloc_year, t.pad, t.purpose,
      kMinimalLayoutJson);
  if (!r) ADD_FAILURE() << "type " << t.id << ": " << r.error().message;
}

inline void add_party(Connection& db, const std::string& id, const std::string& profile_id) {
  auto r = db.execute(
      "INSERT INTO counterparties(id, profile_id, name, address, created_at, updated_at) "
      "VALUES (?1, ?2, ?1, '{}', 1, 1)",
      id, profile_id);
  if (!r) ADD_FAILURE() << "party " << id << ": " << r.error().message;
}

// The status is plain text rather than the Status enum, so a test can store a value outside the
// enum, such as "Draft". Nothing ties the members together: a row with status "issued" has no
// number unless the test gives one.
struct DocRow {
  std::string id{};
  std::string profile_id{};
  std::string type_id{};
  std::string status = "draft";
  std::optional<std::string> number_text = std::nullopt;
  std::int64_t imported_duplicate = 0;
  std::optional<std::string> totals_json = std::nullopt;
  std::optional<std::string> original_doc_id = std::nullopt;
  std::optional<std::string> party_id = std::nullopt;
  std::optional<std::string> recurring_source_id = std::nullopt;
  std::int64_t created_at = 1;
};

// ?12 fills both created_at and updated_at. With the default both are 1, so a later write that
// stamps the clock shows up as a larger updated_at.
inline void add_doc(Connection& db, const DocRow& d) {
  auto r = db.execute(
      "INSERT INTO documents(id, profile_id, type_id, number_text, status, imported_duplicate, "
      "party_id, party_json, issuer_json, currency, issue_date, lines_json, totals_json, "
      "layout_snapshot_json, original_doc_id, recurring_source_id, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '{\"name\":\"\"}', NULL, 'EUR', '2026-01-01', '[]', ?8, ?9, "
      "?10, ?11, ?12, ?12)",
      d.id, d.profile_id, d.type_id, d.number_text, d.status, d.imported_duplicate, d.party_id, d.totals_json,
      kMinimalLayoutJson, d.original_doc_id, d.recurring_source_id, d.created_at);
  if (!r) ADD_FAILURE() << "document " << d.id << ": " << r.error().message;
}

// A totals text whose gross is `gross`.
inline std::string totals_with_gross(std::int64_t gross) {
  // The other figures stay 0, so the text does not add up and suits only tests that look at the
  // gross. An argument of 120 gives "gross":120 beside "net":0.
  return R"({"net":0,"discount":0,"tax":0,"gross":)" + std::to_string(gross) + R"(,"breakdown":[]})";
}

inline void add_payment_sql(Connection& db, const std::string& id, const std::string& document_id,
                            const std::string& paid_on, std::int64_t amount) {
  auto r = db.execute(
      "INSERT INTO payments(id, document_id, paid_on, amount_minor, method, created_at) "
      "VALUES (?1, ?2, ?3, ?4, 'bank', 1)",
      id, document_id, paid_on, amount);
  if (!r) ADD_FAILURE() << "payment " << id << ": " << r.error().message;
}

// A draft with every member filled, as the page would send it.
inline Document sample_document(std::string id, std::string profile_id, std::string type_id) {
  Document d;
  d.id = std::move(id);
  d.profile_id = std::move(profile_id);
  d.doc_type_id = std::move(type_id);
  // The purpose is set here whatever type_id names. A stored document takes its purpose from its
  // type when read, so a test that saves this record under a credit type must expect
  // Purpose::credit back.
  d.purpose = Purpose::sales;
  d.status = Status::draft;
  d.issuer = IssuerSnap{.display_name = "Acme", .legal_name = "Acme Ltd", .address = "1 Quay\nPort",
                        .tax_id = "FR12", .payment_note = "IBAN FR76"};
  // The accented letter, the quotes and the line breaks have to survive being written as JSON and
  // read again.
  d.party = PartySnap{.name = "Client \xc3\xa9 \"quoted\"", .address = "2 Road\nTown", .email = "c@example.org"};
  // The first line has a unit and a discount but no catalog id, the second the reverse, so a round
  // trip covers these members both present and absent.
  d.lines = {Line{.id = "l1", .description = "Design work", .qty = 150, .unit = "h", .unit_price = 1'000'000,
                  .discount = Discount::rate(5000), .tax_rate = 19'000},
             Line{.id = "l2", .catalog_id = "cat-1", .description = "Travel", .qty = 100, .unit_price = 250'000,
                  .tax_rate = 0}};
  d.layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  d.issue_date = "2026-01-05";
  d.supply_date = "2026-01-04";
  d.due_date = "2026-02-04";
  d.valid_until = "2026-03-01";
  d.signer_id = "signer-1";
  d.reference = "PO 77";
  d.notes = "Thank you";
  d.currency = "EUR";
  // The link and the number stay unset; a test that needs them sets them on the returned record.
  d.original_doc_id = std::nullopt;
  d.duplicate_flag = false;
  return d;
}

}  // namespace quorvane::testing
