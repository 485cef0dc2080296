#include "pdfstore/marks.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

#include "db/assets.h"
#include "db/signers.h"
#include "image/preview.h"
#include "model/printed_fields.h"
#include "util/sha256.h"

namespace quorvane {

namespace {

bool valid_asset_id(std::string_view id) {
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

constexpr std::string_view kMarkKinds[] = {"logo", "stamp", "signature"};

// Every preview registers its marks again, and reducing an image decodes,
// scales and encodes it: the reduction of stored bytes is kept, by their
// digest, for the next preview of the same image. None is answered for an
// image the preview draws as stored. A few images are kept: a profile's
// logo, stamp and signature, and those of the signers in use.
class PreviewCopies {
 public:
  std::optional<std::vector<std::uint8_t>> reduced(const std::vector<std::uint8_t>& stored) {
    const Sha256Digest digest = sha256(stored);
    {
      const std::lock_guard lock(mu_);
      for (const Entry& e : entries_) {
        if (e.digest == digest) return e.reduced;
      }
    }
    std::optional<std::vector<std::uint8_t>> made = reduce_image_for_preview(stored);
    const std::lock_guard lock(mu_);
    entries_.push_back({digest, made});
    if (entries_.size() > kKept) entries_.pop_front();
    return made;
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Entry {
    Sha256Digest digest;
    std::optional<std::vector<std::uint8_t>> reduced;
  };
  std::mutex mu_;
  std::deque<Entry> entries_;
};

PreviewCopies& preview_copies() {
  static PreviewCopies copies;
  return copies;
}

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
  // The logo, on every page a preview shows, is drawn from the issue's own
  // file: an issue right after its preview then finds the same page and
  // reuses the engine's work on it. A stamp or signature stays a reduced
  // copy, and so is the issue's file when it needs no reduction.
  if (use == ImageUse::Preview && asset.kind != "logo") reduced = preview_copies().reduced(asset.bytes);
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
