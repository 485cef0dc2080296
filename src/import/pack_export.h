#pragma once
// Pack export: gathering the exported profiles' rows and writing the pack
// file as it goes.
//
//   build_pack_zip / build_setup_zip   read the database and answer the pack
//                                      to write (JSON members made, images
//                                      and PDFs by reference) and its counts
//   write_atomic                       writes that pack to its hidden partial
//                                      name beside dest, syncs it and
//                                      renames it over dest
//
// The caller holds the database lock from the build to the end of the write,
// so the rows referred to cannot change in between. Nothing here writes to
// the database.

#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_format.h"
#include "model/pack.h"
#include "model/status.h"
#include "platform/files.h"

namespace quorvane {

// The pack to write: its members in archive order.
struct PackToWrite {
  std::vector<PackMember> members;
};

struct BuiltPack {
  PackToWrite pack;
  ExportCounts counts;
};

// The ids of a selection: a list as given (order and repeats kept); "all"
// gives every profile, archived ones included, in creation order; any other
// text is BadSelection.
ExportResultOf<std::vector<std::string>> resolve_profile_selection(const ProfileSelection& selection,
                                                                   Connection& db);

// The setup of the profiles `ids`, in that order; ProfileTwice, before
// anything is read, for a list that names one profile twice (the pack
// would hold its records twice, which no import takes). Each image
// is collected once, for marks as for signers, so two marks showing one
// image give one member. NoSuchProfile for an id without a profile; Db for
// any storage failure, "not found" for a mark or signer whose image is gone.
ExportResultOf<SetupTables> collect_setup_tables(Connection& db, std::span<const std::string> ids);

// The full pack of `ids`, checked to be readable back (check_pack_members)
// and to pass the import's own record checks (pack_check.h: payments and
// their documents, amounts, each stored PDF read once and checked whole,
// types' next numbers, images decoded, records within the record cap) before
// anything is written, so that a pack answered ok restores; a refusal names
// the document by its number and says what the user can do. The manifest's
// exported_at is the connection's clock. A profile whose pack would pass the entry cap is
// refused from counts before any document is read. The documents are read
// once here to count the lists that grow with the book (documents.json,
// payments.json and the four link lists), and again, a record at a time,
// while write_atomic writes them; each PDF member refers to its document by
// rowid. The pack refers to `db`, which must be the connection given to
// write_atomic, under the same lock.
ExportResultOf<BuiltPack> build_pack_zip(Connection& db, std::span<const std::string> ids);
// The setup pack of `ids`, its types and images checked as the import
// checks them; its counts leave the four full-pack counts out.
ExportResultOf<BuiltPack> build_setup_zip(Connection& db, std::span<const std::string> ids);

// Writes `pack` to `dest`: a leftover partial file is removed, the
// partial file is created afresh with exclusive create and mode 0600 (a full
// pack holds check-code secrets), the archive is written into it member by
// member (blobs read from `db` when their turn comes), synced, and renamed
// over `dest`. On any failure the partial file is removed and a file at
// `dest` is as it was. Io for the file's failures; Db or Zip when a blob or
// the archive writer fails.
ExportResultOf<void> write_atomic(platform::Files& files, Connection& db, const std::filesystem::path& dest,
                                  const PackToWrite& pack, const PackProgress& progress = {});

// The hidden partial name of a pack written to `dest`, in its folder:
// ".qv-{32 hexadecimal digits}.part", the digits taken from dest's name.
std::filesystem::path partial_path_for(const std::filesystem::path& dest);

}  // namespace quorvane
