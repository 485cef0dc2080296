#pragma once
// A database with one profile of every kind of row a pack carries, written
// through storage, and small helpers around packs in the tests.

#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/doctype.h"
#include "model/document.h"
#include "model/profile.h"
#include "support/run_tool.h"

namespace quorvane::testing {

// The seed's records: a company profile in EUR, an invoice type (prefix
// "INV-", next number 7) and a document of that type dated 2024-02-01 with
// one line.
Profile seed_profile(std::string_view id, std::string_view name);
DocType seed_doc_type(std::string_view id, std::string_view profile_id);
Document seed_document(std::string_view id, std::string_view status, std::optional<std::string> number);

// Profile "p1" (its check-code secret set) with type "tinv" (next number
// 7), a catalogue line "l1", a party "c1", a logo mark and a signer "s1"
// with a signature image, a draft "d0", issued invoices "d1" and "d2" (each
// with totals and a stored PDF; "d1" linked to "c1", "d2" voided with a
// reason) and a payment "pay1" of "d1". A second profile "p2" holds a type
// "t2".
void seed_pack_rows(Connection& db);

// The names of an archive's members in order, or a failure text.
std::vector<std::string> member_names(const std::filesystem::path& zip);

}  // namespace quorvane::testing
