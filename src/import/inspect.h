#pragma once
// Import inspection: what a pack holds and how it meets the database,
// without changing anything. The classification rules here are the ones the
// import applies (apply.h).
//
// The caller holds the database lock for the whole call.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries.h"
#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_reader.h"
#include "model/import_entry.h"
#include "model/pack.h"
#include "platform/files.h"

namespace quorvane {

struct ImportReport {
  Manifest manifest;
  std::vector<ImportProfileEntry> profiles;
  std::vector<ImportTypeEntry> types;
  std::vector<ImportCatalogEntry> catalog_lines;
  std::uint64_t parties_new = 0;
  std::uint64_t parties_already_present = 0;
  std::vector<ImportDocumentEntry> documents;
  std::uint64_t payments_new = 0;
  std::uint64_t payments_already_present = 0;
};

// Whether a row of one of the pack's fixed tables has `id`. The table is
// chosen from a closed list, never from text.
DbResult<bool> row_exists_by_id(Connection& db, PackTable table, std::string_view id);

// The profile that owns the row of `id` in doc_types, catalog_lines or
// signers (the tables whose rows an import overwrites); none when no row has
// the id.
enum class OwnedTable : std::uint8_t { doc_types, catalog_lines, signers };
DbResult<std::optional<std::string>> select_row_owner(Connection& db, OwnedTable table, std::string_view id);

// Refuses a pack that would overwrite a document type, catalogue line or
// signer of another profile: "refused: {kind} {id} belongs to another
// profile", the first such record in the order types, catalogue, signers.
ImportResult<void> check_record_owners(Connection& db, const PackContents& contents);

// Reads the pack at `path` and reports on it. Writes nothing.
ImportResult<ImportReport> inspect_pack(Connection& db, platform::Files& files, const std::filesystem::path& path);

// The compact JSON of the report.
std::string serialize_import_report(const ImportReport& report);

}  // namespace quorvane
