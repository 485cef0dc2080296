#pragma once
// Choosing the issuer images of one document and registering their bytes in
// the typesetting world, where markup finds them by path.
//
// The loaders read storage through MarkStorage, on the connection the caller
// holds under the database lock for the whole call. Registering takes only
// the world's file lock. Registered files stay in the world: a later preview
// or issue of the same asset registers the same path again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/error.h"
#include "docview/mark_images.h"
#include "model/signer.h"
#include "render/world.h"
#include "util/result.h"

namespace quorvane {

// A stored image: a row of `assets`.
struct MarkAsset {
  std::string id{};
  std::vector<std::uint8_t> bytes{};
  std::string mime{};  // "image/png" or "image/jpeg"
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

// What the mark loaders read of storage. The application's implementation
// answers with the storage access functions on the locked connection; tests
// give their own.
class MarkStorage {
 public:
  virtual ~MarkStorage() = default;
  // The asset id of the profile's mark of `kind` ("logo", "stamp" or
  // "signature"), none when the profile has no such mark.
  virtual DbResult<std::optional<std::string>> profile_mark_asset_id(std::string_view profile_id,
                                                                     std::string_view kind) = 0;
  // The profile's signer with `signer_id`; when there is none or no id is
  // given, its first signer in signer order; none without signers.
  virtual DbResult<std::optional<Signer>> document_signer(
      std::string_view profile_id, const std::optional<std::string>& signer_id) = 0;
  // The asset with its bytes; NotFound when no row has the id.
  virtual DbResult<MarkAsset> asset(std::string_view asset_id) = 0;
};

// Why marks could not be loaded: a storage failure, or an asset id that
// cannot name a world file (one holding "/", "\" or a NUL byte, which only a
// damaged or foreign record can carry).
class MarkError {
 public:
  static MarkError storage(DbError error) { return MarkError(std::move(error)); }
  static MarkError invalid_asset_id(std::string id) { return MarkError(std::move(id)); }

  // The storage failure, null for an invalid asset id.
  const DbError* db_error() const { return std::get_if<DbError>(&error_); }
  bool is_not_found() const {
    const DbError* db = db_error();
    return db && db->kind() == DbError::Kind::NotFound;
  }
  // The storage error's text ("not found", "sqlite error: ..."), or
  // "invalid asset id".
  std::string text() const;

 private:
  explicit MarkError(DbError db) : error_(std::move(db)) {}
  explicit MarkError(std::string invalid_id) : error_(std::move(invalid_id)) {}
  std::variant<DbError, std::string> error_;  // the storage failure, or the invalid asset id
};

template <class T>
using MarkResult = Result<T, MarkError>;

// Which copy of an image is registered: the stored bytes for an issued PDF,
// or a copy reduced to a long side of 400 px for previews.
enum class ImageUse { Preview, Issue };

// "/assets/{id}-{variant}.{ext}": variant "preview" or "issue"; ext "png"
// for a re-encoded preview copy, else "jpg" when `mime` is exactly
// "image/jpeg" and "png" for any other type.
std::string asset_world_path(std::string_view asset_id, ImageUse use, std::string_view mime,
                             bool reencoded);

// The marks of a document of `profile_id`: the profile's logo, stamp and
// signature marks, and the signer (the one with `signer_id`, else the
// profile's first). With a signer the signature is that signer's image, none
// when it has none; without one it stays the profile's signature mark.
// Fails with the first storage failure.
MarkResult<IssueMarks> load_profile_marks(MarkStorage& storage, std::string_view profile_id,
                                          const std::optional<std::string>& signer_id);

// Registers the chosen images (logo, stamp, signature, in this order) and
// answers their paths, with no_placeholders set. An asset whose row is gone
// is replaced by the profile's own mark of the same kind; any other failure
// fails the call (images registered before it stay registered).
MarkResult<MarkImages> load_signer_marks(MarkStorage& storage, TypesettingWorld& world,
                                         std::string_view profile_id, const IssueMarks& marks,
                                         ImageUse use);
MarkResult<MarkImages> load_signer_marks(MarkStorage& storage, std::string_view profile_id,
                                         const IssueMarks& marks, ImageUse use);

// The path of the profile's mark of `kind` after registering it; none when
// the profile has no such mark.
MarkResult<std::optional<std::string>> load_profile_mark_asset(MarkStorage& storage,
                                                               TypesettingWorld& world,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use);
MarkResult<std::optional<std::string>> load_profile_mark_asset(MarkStorage& storage,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use);

// Loads the asset and registers its bytes in `world` (the shared world when
// none is given, built on first use) under its path, replacing earlier bytes
// of that path; answers the path. The issue copy is the stored bytes; the
// preview copy of an image whose long side exceeds 400 px is scaled to 400
// px with a bilinear filter and encoded as PNG. An image that cannot be
// decoded or re-encoded is registered as stored.
MarkResult<std::string> register_asset_in_world(MarkStorage& storage, TypesettingWorld& world,
                                                std::string_view asset_id, ImageUse use);
MarkResult<std::string> register_asset_in_world(MarkStorage& storage, std::string_view asset_id,
                                                ImageUse use);

// The preview copy of stored image bytes, or none when the stored bytes are
// to be used as they are (small enough, not decodable, or not encodable).
// Exposed for tests.
std::optional<std::vector<std::uint8_t>> reduce_image_for_preview(
    const std::vector<std::uint8_t>& stored);

}  // namespace quorvane
