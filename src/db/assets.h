#pragma once
// The tables `assets` (image bytes of logos, stamps and signatures) and
// `profile_marks` (which asset is a profile's logo, stamp or signature, one
// per kind).
//
// Every function takes the open connection from a caller that holds the
// database lock. Assets are never deleted: replacing a mark leaves the
// earlier asset row in place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "image/normalised_image.h"
#include "util/result.h"

namespace quorvane {

// The mark kinds, as the assets table's CHECK allows them.
namespace mark_kinds {
inline constexpr std::string_view kLogo = "logo";
inline constexpr std::string_view kStamp = "stamp";
inline constexpr std::string_view kSignature = "signature";
}  // namespace mark_kinds

// One stored image. The creation time is written, never read.
struct AssetRow {
  std::string id{};
  std::string profile_id{};
  std::string kind{};  // "logo", "stamp" or "signature"
  std::vector<std::uint8_t> bytes{};
  std::string mime{};  // "image/png" or "image/jpeg"
  std::int64_t w = 0;  // pixels
  std::int64_t h = 0;

  bool operator==(const AssetRow&) const = default;
};

// Inserts `asset` with `created_at`. A duplicate id, a kind outside the three
// or a profile that does not exist is Duplicate.
DbResult<void> insert_asset_row(Connection& db, const AssetRow& asset, std::int64_t created_at);

// insert_asset_row with the current time.
DbResult<void> insert_asset_now(Connection& db, const AssetRow& asset);

// Makes `asset_id` the profile's mark of `kind`, replacing any earlier one.
// The asset must exist (Duplicate otherwise).
DbResult<void> upsert_profile_mark(Connection& db, std::string_view profile_id,
                                   std::string_view kind, std::string_view asset_id);

// A new asset row for a normalised image: a fresh id, the profile, the kind
// ("logo", "stamp" or "signature") and the image's bytes, type and size.
AssetRow new_asset_row(std::string_view profile_id, std::string_view kind, NormalisedImage image);

// Stores an uploaded image, already normalised (image/images.h) by the
// caller before it took the database lock, as a new asset of `kind` and
// makes it the profile's mark of that kind, replacing any earlier one. For
// the kind "signature" the profile's default signer takes the same image,
// or, when the profile has no signer, one with the empty name is made for
// it, so the signature mark keeps following the default signer. The
// profile counts as edited now (its edited_at), as after a save. The writes
// stand together in one savepoint: on any failure nothing is written. A kind
// other than the three, or a profile that does not exist, is Duplicate.
DbResult<AssetRow> store_profile_mark_image(Connection& db, std::string_view profile_id,
                                            std::string_view kind, NormalisedImage image);

// The asset id of the profile's mark of `kind`, or none when it has none.
DbResult<std::optional<std::string>> select_profile_mark_asset_id(Connection& db,
                                                                  std::string_view profile_id,
                                                                  std::string_view kind);

// One asset with its bytes; NotFound when no row has the id.
DbResult<AssetRow> select_asset_by_id(Connection& db, std::string_view id);

}  // namespace quorvane
