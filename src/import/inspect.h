#pragma once
// Import inspection: what a pack holds and how it meets the database,
// without changing anything. The classification rules here are the ones the
// import applies (apply.h).
//
// The caller holds the database lock while the pack meets the database;
// the pack may be read before, without it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries.h"
#include "db/sqlite.h"
#include "import/apply.h"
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
  std::vector<ImportSignerEntry> signers;  // of the pack's own profiles, which the import takes
  std::uint64_t parties_new = 0;
  std::uint64_t parties_already_present = 0;
  std::vector<ImportPartyEntry> parties;  // those present here that the import replaces or keeps
  ImportDocumentEntries documents;
  std::uint64_t payments_new = 0;
  std::uint64_t payments_already_present = 0;
  // Set when the manifest's exported_at (kept in `manifest`) is later than
  // the import's own time, which the comparisons then read in its place.
  std::optional<std::int64_t> exported_at_read_as = std::nullopt;
  // Documents issued twice, kept as they are here (pack_meeting.h).
  std::vector<IssuedTwiceEntry> issued_twice;
  // What deletions on either side leave out of the pack, let in, remove
  // here or keep (pack_deletions.h); the records left out are in no other
  // list.
  std::vector<ImportDeletionEntry> deletions;
};

// Reports on a pack already read. A pack the import would refuse
// (check_pack, pack_check.h) is refused here with the same text, so the
// report never promises what the import will not do. Writes nothing.
ImportResult<ImportReport> inspect_pack(Connection& db, const PackContents& contents);

// Reports on a pack prepared as the import prepares it: inspect_pack, then
// the images the import would store decoded as it decodes them
// (check_pack_images), so that both refuse alike.
ImportResult<ImportReport> inspect_prepared_pack(Connection& db, const PreparedImport& pack);

// Reads the pack at `path`, decodes its images and reports on it.
ImportResult<ImportReport> inspect_pack(Connection& db, platform::Files& files, const std::filesystem::path& path);

// The compact JSON of the report.
std::string serialize_import_report(const ImportReport& report);

}  // namespace quorvane
