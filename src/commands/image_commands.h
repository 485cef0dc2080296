#pragma once
// Images the user picks from a file: a profile's logo, stamp or signature
// mark (`import_image`) and one signer's signature (`import_signer_image`).
//
// Both are DbLock::Body commands: the chosen file is read (a regular file
// of at most 2 MiB, see chosen_file.h) before the database mutex is taken,
// so a slow or odd path never holds other commands up; the outcome of the
// read is answered once the mutex is held, so the refusals come in the same
// order as if the file were read under it. Normalising the image also runs
// before the mutex is taken (decoding a large image takes seconds), its
// refusal answered in the same order.

#include <cstdint>
#include <string>
#include <vector>

#include "app/command.h"
#include "db/assets.h"
#include "json/json.h"

namespace quorvane {

// The answer of import_image and import_signer_image.
struct ImageAsset {
  std::string asset_id{};
  std::int64_t w = 0;
  std::int64_t h = 0;
  std::int64_t bytes = 0;  // the stored image's size, not its content
  std::string mime{};

  bool operator==(const ImageAsset&) const = default;
};

template <>
struct json::Record<ImageAsset> {
  static constexpr std::string_view name = "ImageAsset";
  static constexpr auto fields = std::make_tuple(
      json::field("asset_id", &ImageAsset::asset_id), json::field("w", &ImageAsset::w),
      json::field("h", &ImageAsset::h), json::field("bytes", &ImageAsset::bytes),
      json::field("mime", &ImageAsset::mime));
};

// One mark of a profile as its editor shows it: the kind, the stored image's
// answer fields and `thumbnail`, a "data:" address of a copy of at most
// 400 px on its long side (the stored bytes when they are that small or
// cannot be reduced).
struct MarkThumbnail {
  std::string kind{};
  std::string asset_id{};
  std::int64_t w = 0;
  std::int64_t h = 0;
  std::int64_t bytes = 0;  // the stored image's size, not the thumbnail's
  std::string mime{};
  std::string thumbnail{};

  bool operator==(const MarkThumbnail&) const = default;
};

template <>
struct json::Record<MarkThumbnail> {
  static constexpr std::string_view name = "MarkThumbnail";
  static constexpr auto fields = std::make_tuple(
      json::field("kind", &MarkThumbnail::kind), json::field("asset_id", &MarkThumbnail::asset_id),
      json::field("w", &MarkThumbnail::w), json::field("h", &MarkThumbnail::h),
      json::field("bytes", &MarkThumbnail::bytes), json::field("mime", &MarkThumbnail::mime),
      json::field("thumbnail", &MarkThumbnail::thumbnail));
};

// The answer for a stored image: its id, pixel size, stored byte count and
// media type.
ImageAsset image_asset_of(const AssetRow& asset);

// `import_image` (profileId, kind, path, whiteTransparent): normalises the
// file's image and makes it the profile's mark of `kind` ("logo", "stamp" or
// "signature"; for "signature" the default signer takes it too, or an
// unnamed signer is made for it). Answers, in this order: "database lock
// poisoned"; the system's text when the file cannot be read, or a refusal
// for a path that is no regular file; the image's refusal (over 2 MiB,
// canvas too large, unreadable); the storage error ("refused: duplicate"
// for an unknown kind or profile). A failed import stores nothing.
CommandResult<ImageAsset> import_image_command(CommandContext& ctx, const std::string& profile_id,
                                               const std::string& kind, const std::string& path,
                                               const bool& white_transparent);

// `import_signer_image` (signerId, path, whiteTransparent): normalises the
// file's image and gives it to the signer; the profile's signature mark
// follows when the signer is the default. Answers, in this order: "database
// lock poisoned"; the file's read failure; "not found" for an unknown
// signer; the image's refusal; a storage error. A failed import stores
// nothing.
CommandResult<ImageAsset> import_signer_image_command(CommandContext& ctx, const std::string& signer_id,
                                                      const std::string& path, const bool& white_transparent);

// `profile_marks` (profileId): the profile's logo and stamp, in this order,
// each left out when the profile has none (an unknown profile has none).
// The rows are read under the database mutex; the thumbnails are made after
// it is let go. Answers "database lock poisoned" or a storage error.
CommandResult<std::vector<MarkThumbnail>> profile_marks_command(CommandContext& ctx, const std::string& profile_id);

}  // namespace quorvane
