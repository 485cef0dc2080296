#pragma once
// The table `signers`, and the profile's signature mark that follows it.
//
// A profile's signers are ordered by sort_order, then created_at, then row
// id, ascending; the first is the profile's default signer. Sort orders may
// be negative and are never renumbered: a new signer goes last (the highest
// order plus one, 0 for the first) and making one the default gives it the
// lowest order minus one. The profile's mark of kind "signature" is a cache
// of the default signer's image: it exists exactly when the default signer
// has an image, and names that image.
//
// Every function takes the open connection from a caller that holds the
// database lock. Every write here that changes a signer also sets its
// edited_at, the time the user last edited it, which an import compares
// with its pack's time. The operations that change signers (save, delete, make
// default, set image) run in one savepoint of their own with the mark
// resynchronised inside it, so they work alone or inside a caller's
// transaction alike, and a failure leaves nothing of their writes behind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/assets.h"
#include "db/error.h"
#include "db/sqlite.h"
#include "model/signer.h"
#include "model/signer_snap.h"
#include "image/normalised_image.h"

namespace quorvane {

// The columns every signer select reads, in map_signer_row's order.
inline constexpr std::string_view kSignerColumns =
    "id, profile_id, name, title, asset_id, sort_order";

// Maps the current row of a select of kSignerColumns; a column of the wrong
// storage class fails with Sqlite naming it.
DbResult<Signer> map_signer_row(const Statement& row);

// Steps `stmt` to its end, mapping every row; the first failure is returned
// in place of the list.
DbResult<std::vector<Signer>> collect_mapped_signer_rows(Statement& stmt);

// The profile's signers in signer order; empty for a profile without any
// (or an id that names no profile).
DbResult<std::vector<Signer>> select_signers_by_profile(Connection& db,
                                                        std::string_view profile_id);

// One signer; NotFound when no row has the id.
DbResult<Signer> select_signer_by_id(Connection& db, std::string_view id);

// A signer's name and title as a save stores them.
struct TrimmedSigner {
  std::string name{};                  // possibly empty
  std::optional<std::string> title{};  // absent when absent or blank
};

// Removes Unicode white space at both ends of the name and the title.
TrimmedSigner trim_signer_name_title(std::string_view name,
                                     const std::optional<std::string>& title);

// The snapshot frozen into an issued document: the id, the trimmed name and
// the trimmed title (absent when blank).
SignerSnap make_signer_snapshot(const Signer& signer);

// Gives an imported signature image to the profile: the default signer
// takes it (replacing an image it had; the old asset stays), or, when the
// profile has no signer, a signer with the empty name, no title and sort
// order 0 is made for it, with `now` as its times and `edited_at` (else
// `now`) as the time it counts as edited. Does not touch the signature
// mark; callers keep it in step.
DbResult<void> insert_signer_for_signature(Connection& db, std::string_view profile_id,
                                           std::string_view asset_id, std::int64_t now,
                                           std::optional<std::int64_t> edited_at = std::nullopt);

// Points the profile's signature mark at the default signer's image, or
// removes the mark when the profile has no signer or its default signer has
// no image (even when a later signer has one).
DbResult<void> sync_profile_signature_mark(Connection& db, std::string_view profile_id);

// Saves a signer from the page and answers it as stored. The name and title
// are trimmed; the asset_id and sort_order of the argument are ignored. A new
// id makes a signer without image that goes last; an existing id has its
// name and title updated, image and order kept. An existing id under another
// profile is NotFound: a signer never moves. A profile that does not exist
// is Duplicate.
DbResult<Signer> save_signer_row(Connection& db, const Signer& signer);

// Deletes a signer (NotFound when there is none). Drafts that named it name
// no signer afterwards; issued, sent and void documents keep its id. Its
// image stays among the assets.
DbResult<void> delete_signer_row(Connection& db, std::string_view id);
// The same, remembered as deleted at `deleted_at` (when a restore takes
// the other copy's deletion).
DbResult<void> delete_signer_row_at(Connection& db, std::string_view id, std::int64_t deleted_at);

// Makes a signer the default by giving it the profile's lowest sort order
// minus one (the current default moves below itself as well). NotFound when
// there is no such signer; an order that would leave the 64-bit range is
// refused with Sqlite.
DbResult<void> make_signer_default(Connection& db, std::string_view id);

// Stores an image, already normalised by the caller before it took the
// database lock, as a new asset of kind "signature" of the signer's profile
// and gives it to the signer; the previous image stays among the assets.
// NotFound when there is no such signer; on any failure nothing is written.
DbResult<AssetRow> set_signer_image(Connection& db, std::string_view signer_id, NormalisedImage image);

// The signer of a document of the profile: the profile's signer with
// `signer_id` when it still exists there, else the default signer, else
// none.
DbResult<std::optional<Signer>> resolve_document_signer(
    Connection& db, std::string_view profile_id, const std::optional<std::string>& signer_id);

}  // namespace quorvane
