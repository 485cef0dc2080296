#include "pdfstore/marks.h"

#include <iterator>
#include <utility>

#include "db/assets.h"
#include "db/signers.h"
#include "image/preview.h"
#include "model/printed_fields.h"

namespace quorvane {

namespace {

bool valid_asset_id(std::string_view id) {
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

constexpr std::string_view kMarkKinds[] = {"logo", "stamp", "signature"};

}  // namespace

std::string asset_world_path(std::string_view asset_id, ImageUse use, std::string_view mime,
                             bool reencoded) {
  std::string path = "/assets/";
  path += asset_id;
  path += use == ImageUse::Issue ? "-issue." : "-preview.";
  path += (!reencoded && mime == "image/jpeg") ? "jpg" : "png";
  return path;
}

PdfStoreResult<std::string> register_asset_in_world(Connection& db, TypesettingWorld& world,
                                                std::string_view asset_id, ImageUse use) {
  if (!valid_asset_id(asset_id)) return unexpected(PdfStoreError::message("invalid asset id"));
  DbResult<AssetRow> loaded = select_asset_by_id(db, asset_id);
  if (!loaded) return unexpected(PdfStoreError::db(std::move(loaded).error()));
  AssetRow asset = std::move(loaded).value();
  std::optional<std::vector<std::uint8_t>> reduced;
  if (use == ImageUse::Preview) reduced = reduce_image_for_preview(asset.bytes);
  // An image the preview draws as stored is the issue's own file: an issue
  // right after its preview then finds the same page and reuses its work.
  std::string path = asset_world_path(asset_id, reduced ? ImageUse::Preview : ImageUse::Issue, asset.mime,
                                      reduced.has_value());
  add_world_file(world, path, reduced ? std::move(*reduced) : std::move(asset.bytes));
  return path;
}

namespace {

PdfStoreResult<IssueMarks> load_profile_mark_ids(Connection& db, std::string_view profile_id) {
  IssueMarks marks;
  std::optional<std::string>* slots[] = {&marks.logo, &marks.stamp, &marks.signature};
  for (std::size_t i = 0; i < std::size(kMarkKinds); ++i) {
    DbResult<std::optional<std::string>> id = select_profile_mark_asset_id(db, profile_id, kMarkKinds[i]);
    if (!id) return unexpected(PdfStoreError::db(std::move(id).error()));
    *slots[i] = std::move(id).value();
  }
  return marks;
}

}  // namespace

PdfStoreResult<IssueMarks> load_document_marks(Connection& db, std::string_view profile_id,
                                               const std::optional<std::string>& signer_id, const Layout& layout) {
  if (layout_prints_signature(layout)) return load_profile_marks(db, profile_id, signer_id);
  return load_profile_mark_ids(db, profile_id);
}

PdfStoreResult<IssueMarks> load_profile_marks(Connection& db, std::string_view profile_id,
                                          const std::optional<std::string>& signer_id) {
  QV_ASSIGN_OR_RETURN(IssueMarks marks, load_profile_mark_ids(db, profile_id));
  DbResult<std::optional<Signer>> signer = resolve_document_signer(db, profile_id, signer_id);
  if (!signer) return unexpected(PdfStoreError::db(std::move(signer).error()));
  if (signer.value()) {
    marks.signature = signer.value()->asset_id;
    marks.signer = make_signer_snapshot(*signer.value());
  }
  return marks;
}

PdfStoreResult<std::optional<std::string>> load_profile_mark_asset(Connection& db,
                                                               TypesettingWorld& world,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use) {
  DbResult<std::optional<std::string>> id = select_profile_mark_asset_id(db, profile_id, kind);
  if (!id) return unexpected(PdfStoreError::db(std::move(id).error()));
  if (!id.value()) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string path, register_asset_in_world(db, world, *id.value(), use));
  return std::optional<std::string>(std::move(path));
}

PdfStoreResult<MarkImages> load_signer_marks(Connection& db, TypesettingWorld& world,
                                         std::string_view profile_id, const IssueMarks& marks,
                                         ImageUse use) {
  MarkImages images;
  const std::optional<std::string>* ids[] = {&marks.logo, &marks.stamp, &marks.signature};
  std::optional<std::string>* paths[] = {&images.logo, &images.stamp, &images.signature};
  for (std::size_t i = 0; i < std::size(kMarkKinds); ++i) {
    if (!*ids[i]) continue;
    PdfStoreResult<std::string> path = register_asset_in_world(db, world, **ids[i], use);
    if (path) {
      *paths[i] = std::move(path).value();
    } else if (path.error().is_not_found()) {
      // The chosen image was deleted since it was chosen: the profile's own
      // mark of the kind stands in for it.
      QV_ASSIGN_OR_RETURN(*paths[i], load_profile_mark_asset(db, world, profile_id, kMarkKinds[i], use));
    } else {
      return unexpected(std::move(path).error());
    }
  }
  images.no_placeholders = true;
  return images;
}

}  // namespace quorvane
