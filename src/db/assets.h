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
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "render/images.h"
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

// The failure of storing an uploaded image (a profile mark or a signer's
// image): the image was refused by the normalisation, or the database
// failed. text() is the inner error's text alone, the one the page sees.
class AssetError {
 public:
  explicit AssetError(DbError e) : error_(std::move(e)) {}
  explicit AssetError(AssetImageError e) : error_(std::move(e)) {}

  // The database failure, or nullptr for an image failure.
  const DbError* db_error() const { return std::get_if<DbError>(&error_); }
  // The image failure, or nullptr for a database failure.
  const AssetImageError* image_error() const { return std::get_if<AssetImageError>(&error_); }
  std::string text() const;

 private:
  std::variant<DbError, AssetImageError> error_;
};

// The same failure under the name the mark upload gives it.
using MarkImageError = AssetError;

// Inserts `asset` with `created_at`. A duplicate id, a kind outside the three
// or a profile that does not exist is Duplicate.
DbResult<void> insert_asset_row(Connection& db, const AssetRow& asset, std::int64_t created_at);

// insert_asset_row with the current time.
DbResult<void> insert_asset_now(Connection& db, const AssetRow& asset);

// Makes `asset_id` the profile's mark of `kind`, replacing any earlier one.
// The asset must exist (Duplicate otherwise).
DbResult<void> upsert_profile_mark(Connection& db, std::string_view profile_id,
                                   std::string_view kind, std::string_view asset_id);

// Normalises an uploaded image (near-white pixels made transparent with
// WhiteTransparent::Yes), stores it as a new asset of `kind` and makes it
// the profile's mark of that kind, replacing any earlier one. For the kind
// "signature" the profile's default signer takes the same image, or, when
// the profile has no signer, one with the empty name is made for it, so the
// signature mark keeps following the default signer. The writes stand
// together in one savepoint: on any failure nothing is written. An image the
// normalisation refuses writes nothing and answers its text; a kind other
// than the three, or a profile that does not exist, is Duplicate.
Result<AssetRow, AssetError> store_profile_mark_image(Connection& db, std::string_view profile_id,
                                                      std::string_view kind,
                                                      std::span<const std::uint8_t> bytes,
                                                      WhiteTransparent white_transparent);

// The asset id of the profile's mark of `kind`, or none when it has none.
DbResult<std::optional<std::string>> select_profile_mark_asset_id(Connection& db,
                                                                  std::string_view profile_id,
                                                                  std::string_view kind);

// One asset with its bytes; NotFound when no row has the id.
DbResult<AssetRow> select_asset_by_id(Connection& db, std::string_view id);

}  // namespace quorvane
