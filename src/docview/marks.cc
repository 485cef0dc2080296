#include "docview/marks.h"

#include <iterator>
#include <utility>

#include "image/preview.h"

namespace quorvane {

namespace {

bool valid_asset_id(std::string_view id) {
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

constexpr std::string_view kMarkKinds[] = {"logo", "stamp", "signature"};

}  // namespace

std::string MarkError::text() const {
  if (invalid_id_) return "invalid asset id";
  return db_.text();
}

std::string asset_world_path(std::string_view asset_id, ImageUse use, std::string_view mime,
                             bool reencoded) {
  std::string path = "/assets/";
  path += asset_id;
  path += use == ImageUse::Issue ? "-issue." : "-preview.";
  path += (!reencoded && mime == "image/jpeg") ? "jpg" : "png";
  return path;
}

MarkResult<std::string> register_asset_in_world(MarkStorage& storage, TypesettingWorld& world,
                                                std::string_view asset_id, ImageUse use) {
  if (!valid_asset_id(asset_id)) return unexpected(MarkError::invalid_asset_id(std::string(asset_id)));
  DbResult<MarkAsset> loaded = storage.asset(asset_id);
  if (!loaded) return unexpected(MarkError::storage(std::move(loaded).error()));
  MarkAsset asset = std::move(loaded).value();
  std::optional<std::vector<std::uint8_t>> reduced;
  if (use == ImageUse::Preview) reduced = reduce_image_for_preview(asset.bytes);
  std::string path = asset_world_path(asset_id, use, asset.mime, reduced.has_value());
  add_world_file(world, path, reduced ? std::move(*reduced) : std::move(asset.bytes));
  return path;
}

MarkResult<std::string> register_asset_in_world(MarkStorage& storage, std::string_view asset_id,
                                                ImageUse use) {
  return register_asset_in_world(storage, init_typst_world(), asset_id, use);
}

MarkResult<IssueMarks> load_profile_marks(MarkStorage& storage, std::string_view profile_id,
                                          const std::optional<std::string>& signer_id) {
  IssueMarks marks;
  std::optional<std::string>* slots[] = {&marks.logo, &marks.stamp, &marks.signature};
  for (std::size_t i = 0; i < std::size(kMarkKinds); ++i) {
    DbResult<std::optional<std::string>> id = storage.profile_mark_asset_id(profile_id, kMarkKinds[i]);
    if (!id) return unexpected(MarkError::storage(std::move(id).error()));
    *slots[i] = std::move(id).value();
  }
  DbResult<std::optional<Signer>> signer = storage.document_signer(profile_id, signer_id);
  if (!signer) return unexpected(MarkError::storage(std::move(signer).error()));
  if (signer.value()) {
    marks.signature = signer.value()->asset_id;
    marks.signer = signer_snap_from_signer(*signer.value());
  }
  return marks;
}

MarkResult<std::optional<std::string>> load_profile_mark_asset(MarkStorage& storage,
                                                               TypesettingWorld& world,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use) {
  DbResult<std::optional<std::string>> id = storage.profile_mark_asset_id(profile_id, kind);
  if (!id) return unexpected(MarkError::storage(std::move(id).error()));
  if (!id.value()) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string path, register_asset_in_world(storage, world, *id.value(), use));
  return std::optional<std::string>(std::move(path));
}

MarkResult<std::optional<std::string>> load_profile_mark_asset(MarkStorage& storage,
                                                               std::string_view profile_id,
                                                               std::string_view kind, ImageUse use) {
  return load_profile_mark_asset(storage, init_typst_world(), profile_id, kind, use);
}

MarkResult<MarkImages> load_signer_marks(MarkStorage& storage, TypesettingWorld& world,
                                         std::string_view profile_id, const IssueMarks& marks,
                                         ImageUse use) {
  MarkImages images;
  const std::optional<std::string>* ids[] = {&marks.logo, &marks.stamp, &marks.signature};
  std::optional<std::string>* paths[] = {&images.logo, &images.stamp, &images.signature};
  for (std::size_t i = 0; i < std::size(kMarkKinds); ++i) {
    if (!*ids[i]) continue;
    MarkResult<std::string> path = register_asset_in_world(storage, world, **ids[i], use);
    if (path) {
      *paths[i] = std::move(path).value();
    } else if (path.error().is_not_found()) {
      // The chosen image was deleted since it was chosen: the profile's own
      // mark of the kind stands in for it.
      QV_ASSIGN_OR_RETURN(*paths[i], load_profile_mark_asset(storage, world, profile_id, kMarkKinds[i], use));
    } else {
      return unexpected(std::move(path).error());
    }
  }
  images.no_placeholders = true;
  return images;
}

MarkResult<MarkImages> load_signer_marks(MarkStorage& storage, std::string_view profile_id,
                                         const IssueMarks& marks, ImageUse use) {
  return load_signer_marks(storage, init_typst_world(), profile_id, marks, use);
}

}  // namespace quorvane
