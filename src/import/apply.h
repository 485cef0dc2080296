#pragma once
// Import apply: writes a data pack into this database in one transaction
// (a savepoint of the storage layer, so a caller's transaction may hold it),
// with the numbering the user chose for each document type present on both
// sides. Records keep their ids; whether one exists is decided by its id
// alone. The PDF files of imported documents are written as an issue's are
// (pdfstore/issue_files.h, HiddenPdfFiles): under hidden names as the
// import goes, all synced before the one commit, moved to free final names
// after it with each row's path following, so that a crash at any instant
// leaves no final name that no row names. On any failure before the
// commit every file written by the run is removed, the transaction is
// rolled back and the database is as it was (folders made on the way
// stay); a commit whose outcome is unknown keeps the files for the next
// start.
//
// The caller holds the database lock for apply_prepared_import; the pack is
// read and its images decoded before (prepare_import), without it. Files
// and the clock come from the caller (the connection's clock gives every
// time written).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "image/images.h"
#include "import/errors.h"
#include "import/pack_reader.h"
#include "json/codec.h"
#include "platform/files.h"
#include "model/status.h"

namespace quorvane {

// NumberingResolution (model/status.h) per type id; a type present on both
// sides without an entry keeps this database's numbering.
using NumberingResolutions = std::map<std::string, NumberingResolution>;

// What an import did. A record kept is one this device holds edited here
// after the pack was made (it stays as it is); a document updated is one
// whose copy here the pack's, further along in its life, replaced.
struct ImportSummary {
  std::uint64_t profiles_inserted = 0;
  std::uint64_t profiles_replaced = 0;
  std::uint64_t profiles_kept = 0;
  std::uint64_t types_inserted = 0;
  std::uint64_t types_replaced = 0;
  std::uint64_t types_kept = 0;
  std::uint64_t catalog_lines_inserted = 0;
  std::uint64_t catalog_lines_replaced = 0;
  std::uint64_t catalog_lines_kept = 0;
  std::uint64_t signers_kept = 0;
  std::uint64_t assets_inserted = 0;
  std::uint64_t parties_inserted = 0;
  std::uint64_t parties_already_present = 0;
  std::uint64_t parties_replaced = 0;  // of those already present
  std::uint64_t parties_kept = 0;      // of those already present, stored otherwise here
  // Profiles, types, catalogue lines, signers and parties this device holds
  // as the pack does, left as they are.
  std::uint64_t records_unchanged = 0;
  std::uint64_t documents_inserted = 0;
  std::uint64_t documents_already_present = 0;
  std::uint64_t documents_duplicated = 0;
  std::uint64_t documents_updated = 0;
  std::uint64_t payments_inserted = 0;
  std::uint64_t payments_already_present = 0;
  std::uint64_t pdfs_written = 0;
  // Documents issued twice, kept as they are here (pack_meeting.h).
  std::vector<IssuedTwiceEntry> issued_twice{};
  // What deletions left out, let in, removed or kept (pack_deletions.h).
  std::uint64_t records_left_out = 0;
  std::uint64_t records_removed = 0;
  std::vector<ImportDeletionEntry> deletions{};

  bool operator==(const ImportSummary&) const = default;
};

template <>
struct json::Record<ImportSummary> {
  static constexpr std::string_view name = "ImportSummary";
  static constexpr auto fields = std::make_tuple(
      json::field("profiles_inserted", &ImportSummary::profiles_inserted),
      json::field("profiles_replaced", &ImportSummary::profiles_replaced),
      json::field("profiles_kept", &ImportSummary::profiles_kept),
      json::field("types_inserted", &ImportSummary::types_inserted),
      json::field("types_replaced", &ImportSummary::types_replaced),
      json::field("types_kept", &ImportSummary::types_kept),
      json::field("catalog_lines_inserted", &ImportSummary::catalog_lines_inserted),
      json::field("catalog_lines_replaced", &ImportSummary::catalog_lines_replaced),
      json::field("catalog_lines_kept", &ImportSummary::catalog_lines_kept),
      json::field("signers_kept", &ImportSummary::signers_kept),
      json::field("assets_inserted", &ImportSummary::assets_inserted),
      json::field("parties_inserted", &ImportSummary::parties_inserted),
      json::field("parties_already_present", &ImportSummary::parties_already_present),
      json::field("parties_replaced", &ImportSummary::parties_replaced),
      json::field("parties_kept", &ImportSummary::parties_kept),
      json::field("records_unchanged", &ImportSummary::records_unchanged),
      json::field("documents_inserted", &ImportSummary::documents_inserted),
      json::field("documents_already_present", &ImportSummary::documents_already_present),
      json::field("documents_duplicated", &ImportSummary::documents_duplicated),
      json::field("documents_updated", &ImportSummary::documents_updated),
      json::field("payments_inserted", &ImportSummary::payments_inserted),
      json::field("payments_already_present", &ImportSummary::payments_already_present),
      json::field("pdfs_written", &ImportSummary::pdfs_written),
      json::field("issued_twice", &ImportSummary::issued_twice),
      json::field("records_left_out", &ImportSummary::records_left_out),
      json::field("records_removed", &ImportSummary::records_removed),
      json::field("deletions", &ImportSummary::deletions));
};

// A pack read, and its images decoded, without the database: the costly
// part of an import, which the command does before it takes the database
// lock. Each image that a mark or signer of the pack's profiles shows is
// decoded once; a failure is kept and answered only should the import need
// that image.
using PackImages = std::map<std::string, ImportResult<NormalisedImage>>;  // by asset id
struct PreparedImport {
  PackContents contents;
  PackImages images;
};

// `progress` hears how far the read has got (read_pack).
ImportResult<PreparedImport> prepare_import(platform::Files& files, const std::filesystem::path& path,
                                            const PackProgress& progress = {});

// A pack whose manifest says it was made after `now` (its machine's clock
// ran fast) is read as made at `now`, so that it wins no comparison with an
// edit made here since it was really made. Answers the time the manifest
// said when it was read so.
std::optional<std::int64_t> read_export_time_at_most(PackContents& contents, std::int64_t now);

// Applies a prepared pack. Before anything is written the pack passes
// check_pack (pack_check.h), the same check the inspection makes: a record
// of another profile, or one the commands would not store, refuses the
// whole import. Marks and signers are taken only for the pack's own
// profiles. How each record meets this device's copy is pack_meeting.h's:
// a profile, type, catalogue line or signer edited here since the pack was
// made is kept (a kept profile's marks too), and what the import writes
// takes the pack's exported_at as its edit time; a document whose copy
// here is earlier in its life is replaced whole by the pack's, which is
// classified as a new one is. A numbered document whose number text is
// its type's prefix (year tokens resolved with its issue date) followed by
// digits gets that number back as its integer number; any other text
// leaves it empty. Once the documents are stored, each imported type's
// counter is moved past every number of its current series the profile
// holds (numbering/import_counter.h), whatever the numbering chosen. The
// recurring log's entries of the pack come in beside those here, and a
// full pack made on a later day than the last backup recorded here
// records its day as the last backup (the setting last_export_at).
// `progress` hears the documents stored so far, of the pack's.
ImportResult<ImportSummary> apply_prepared_import(Connection& db, platform::Files& files,
                                                  const std::filesystem::path& docs_root, const PreparedImport& pack,
                                                  const NumberingResolutions& resolutions,
                                                  const PackProgress& progress = {});

// Refuses a pack one of whose images the import would store but cannot
// decode, with the decoder's text naming the image ("image {id}: ..."): the
// inspection answers it as the import would. The caller holds the lock.
ImportResult<void> check_pack_images(Connection& db, const PackContents& contents, const PackImages& images);

// prepare_import, then apply_prepared_import, on one connection.
ImportResult<ImportSummary> apply_import(Connection& db, platform::Files& files,
                                         const std::filesystem::path& docs_root,
                                         const std::filesystem::path& path,
                                         const NumberingResolutions& resolutions);

std::string serialize_import_summary(const ImportSummary& summary);

// The next run date a type of the pack keeps when this database stores
// `stored_next` for it: the stored one when it is the later, so that a
// restore of an older pack never moves a schedule back and the sweep makes
// no draft again for a period already made here. None when the pack's date
// stands: it is the later or the same, the pack's type or this database has
// no schedule, or either date does not read as a date.
std::optional<std::string> kept_next_run_date(const DocType& pack_type, const std::optional<std::string>& stored_next);

}  // namespace quorvane
