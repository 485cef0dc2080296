#pragma once
// Choosing the issuer images of one document and registering their bytes in
// the typesetting world, where markup finds them by path.
//
// The loaders read storage with the storage functions on the connection the
// caller holds under the database lock for the whole call. Registering takes
// only the world's file lock. An asset id that cannot name a world file (one
// holding "/", "\" or a NUL byte, which only a damaged or foreign record can
// carry) fails with "invalid asset id". Registered files stay in the world
// until a newer registration supersedes them: a later preview or issue of the
// same asset registers the same path again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "model/layout.h"
#include "model/mark_images.h"
#include "pdfstore/error.h"
#include "render/world.h"
#include "util/result.h"

namespace quorvane {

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
PdfStoreResult<IssueMarks> load_profile_marks(Connection& db, std::string_view profile_id,
                                          const std::optional<std::string>& signer_id);

// The marks of a document of `profile_id` typeset with `layout`: those of
// load_profile_marks where the layout prints a signature; elsewhere the
// profile's marks alone, with no signer, so that nothing records a
// signature the page does not carry (the register's "Signed by" reads the
// signer frozen at issue).
PdfStoreResult<IssueMarks> load_document_marks(Connection& db, std::string_view profile_id,
                                               const std::optional<std::string>& signer_id, const Layout& layout);

// Registers the chosen images (logo, stamp, signature, in this order) and
// answers their paths, with no_placeholders set. An asset whose row is gone
// is replaced by the profile's own mark of the same kind; any other failure
// fails the call (images registered before it stay registered).
PdfStoreResult<MarkImages> load_signer_marks(Connection& db, TypesettingWorld& world,
                                         std::string_view profile_id, const IssueMarks& marks,
                                         ImageUse use);

// The path of the profile's mark of `kind` after registering it; none when
// the profile has no such mark.
PdfStoreResult<std::optional<std::string>> load_profile_mark_asset(Connection& db,
                                                               TypesettingWorld& world,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use);

// Loads the asset and registers its bytes in `world` under its path,
// replacing earlier bytes of that path (and a superseded copy under another
// extension); answers the path. The issue copy is the stored bytes; the
// preview copy of an image whose long side exceeds 400 px is scaled to 400
// px with a bilinear filter and encoded as PNG. An image that cannot be
// decoded or re-encoded is registered as stored.
PdfStoreResult<std::string> register_asset_in_world(Connection& db, TypesettingWorld& world,
                                                std::string_view asset_id, ImageUse use);

}  // namespace quorvane
