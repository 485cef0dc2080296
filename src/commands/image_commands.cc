/*
 * Turns an image file the user chose into a stored asset for a profile or a signer, and reads a
 * profile's marks back with thumbnails. Both imports read and normalise the file first, then take
 * the database lock, then settle which refusal to answer, and store last. The two differ in that
 * order of refusals: a profile import answers a bad file at once, while a signer import first
 * looks the signer up when the file is too large or its image was refused. Listing goes the other
 * way round: rows are copied out under the lock and encoded after it is released.
 */
#include "commands/image_commands.h"

#include <optional>
#include <utility>

#include "app/db_lock.h"
#include "commands/chosen_file.h"
#include "db/signers.h"
#include "image/images.h"
#include "image/preview.h"
#include "util/base64.h"

namespace quorvane {
namespace {

WhiteTransparent white_flag(bool on) { return on ? WhiteTransparent::Yes : WhiteTransparent::No; }

// The refusal of a file over the input bound, in the normaliser's words.
CommandError too_large(const ChosenFile& file) {
  return CommandError::mark_store(AssetImageError::too_large(file.size));
}

using Normalised = Result<NormalisedImage, AssetImageError>;

// Decoding a large image takes seconds and much memory, so it runs before
// the database mutex is taken and no other command waits on it. Nothing is
// decoded for a file that was not read.
std::optional<Normalised> normalise_read_file(const ChosenFile& file, bool white_transparent) {
  if (file.kind != ChosenFile::Kind::Read) return std::nullopt;
  return normalise_asset_image(file.bytes, white_flag(white_transparent));
}

// The thumbnail shows the image's own type only for the stored bytes; a
// reduced copy is always a PNG.
std::string thumbnail_of(const AssetRow& asset) {
  // An empty result means there is no reduced copy, and the stored bytes go out whole. Base64
  // makes 4 characters of every 3 bytes, so 3000 bytes become 4000 characters of text.
  std::optional<std::vector<std::uint8_t>> reduced = reduce_image_for_preview(asset.bytes);
  if (reduced) return "data:image/png;base64," + base64_text(*reduced);
  // Anything but an exact "image/jpeg" is labelled PNG, so a further stored type would need its
  // own case here.
  const std::string_view mime = asset.mime == "image/jpeg" ? "image/jpeg" : "image/png";
  return "data:" + std::string(mime) + ";base64," + base64_text(asset.bytes);
}

}  // namespace

ImageAsset image_asset_of(const AssetRow& asset) {
  return ImageAsset{.asset_id = asset.id,
                    .w = asset.w,
                    .h = asset.h,
                    .bytes = static_cast<std::int64_t>(asset.bytes.size()),
                    .mime = asset.mime};
}

// The profile id and kind go to the store unchecked, so what it refuses about them is answered
// only after the file and the image have passed.
CommandResult<ImageAsset> import_image_command(CommandContext& ctx, const std::string& profile_id,
                                               const std::string& kind, const std::string& path,
                                               const bool& white_transparent) {
  const ChosenFile file = read_chosen_file(ctx.files(), path, kMaxImageInputBytes);
  std::optional<Normalised> image = normalise_read_file(file, white_transparent);
  // A failure to lock returns here, ahead of any refusal of the file read above.
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  switch (file.kind) {
    case ChosenFile::Kind::Read: break;
    case ChosenFile::Kind::TooLarge: return unexpected(too_large(file));
    case ChosenFile::Kind::Unreadable:
    case ChosenFile::Kind::NotRegular: return unexpected(chosen_file_error(file, path));
  }
  // Only Read leaves the switch, and for Read the optional holds a result. Another kind that
  // breaks out would dereference an empty optional here.
  if (!*image) return unexpected(CommandError::mark_store(image->error()));
  auto stored = store_profile_mark_image(guard.connection(), profile_id, kind, std::move(*image).value());
  if (!stored) return unexpected(CommandError::mark_store(stored.error()));
  return image_asset_of(*stored);
}

CommandResult<ImageAsset> import_signer_image_command(CommandContext& ctx, const std::string& signer_id,
                                                      const std::string& path, const bool& white_transparent) {
  const ChosenFile file = read_chosen_file(ctx.files(), path, kMaxImageInputBytes);
  std::optional<Normalised> image = normalise_read_file(file, white_transparent);
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  switch (file.kind) {
    case ChosenFile::Kind::Read:
    case ChosenFile::Kind::TooLarge: break;
    case ChosenFile::Kind::Unreadable:
    case ChosenFile::Kind::NotRegular: return unexpected(chosen_file_error(file, path));
  }
  // The size test must come first: a file that is too large was never decoded, so its optional is
  // empty and must not be dereferenced.
  if (file.kind == ChosenFile::Kind::TooLarge || !*image) {
    // An unknown signer is answered before the image's refusal.
    auto signer = select_signer_by_id(guard.connection(), signer_id);
    if (!signer) return unexpected(CommandError::mark_store(signer.error()));
    if (file.kind == ChosenFile::Kind::TooLarge) return unexpected(too_large(file));
    return unexpected(CommandError::mark_store(image->error()));
  }
  auto stored = set_signer_image(guard.connection(), signer_id, std::move(*image).value());
  if (!stored) return unexpected(CommandError::mark_store(stored.error()));
  return image_asset_of(*stored);
}

CommandResult<std::vector<MarkThumbnail>> profile_marks_command(CommandContext& ctx, const std::string& profile_id) {
  std::vector<AssetRow> assets;
  {
    // The guard lives only in this block, so the slower thumbnail work below does not hold up
    // other commands.
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    for (const std::string_view kind : {mark_kinds::kLogo, mark_kinds::kStamp}) {
      auto id = select_profile_mark_asset_id(guard.connection(), profile_id, kind);
      if (!id) return unexpected(CommandError::db(id.error()));
      // A mark that is not set is skipped, so the answer holds none, one or two entries, the logo
      // before the stamp.
      if (!*id) continue;
      auto asset = select_asset_by_id(guard.connection(), **id);
      if (!asset) return unexpected(CommandError::db(asset.error()));
      assets.push_back(std::move(*asset));
    }
  }
  std::vector<MarkThumbnail> marks;
  marks.reserve(assets.size());
  for (const AssetRow& asset : assets) {
    const ImageAsset answer = image_asset_of(asset);
    // The size and type describe the stored image even when the thumbnail is a reduced PNG.
    marks.push_back(MarkThumbnail{.kind = asset.kind,
                                  .asset_id = answer.asset_id,
                                  .w = answer.w,
                                  .h = answer.h,
                                  .bytes = answer.bytes,
                                  .mime = answer.mime,
                                  .thumbnail = thumbnail_of(asset)});
  }
  return marks;
}

}  // namespace quorvane
