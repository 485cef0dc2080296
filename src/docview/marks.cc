/*
 * Turns a document's choice of logo, stamp and signature into image files that the typesetting
 * world can serve by path. load_profile_marks gathers asset ids from storage, and
 * load_signer_marks takes such ids and passes each one to register_asset_in_world, which loads the
 * bytes, shrinks them for a preview and adds them to the world. Storage failures come back as
 * MarkError, while a failure in the image work only means that the stored bytes are registered
 * unchanged. The overloads without a world argument use the one from init_typst_world.
 */
#include "docview/marks.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace quorvane {

namespace {

// A double, so that dividing it by an integer side keeps the fraction: 400.0 / 1000 is 0.4, where
// integer division would give 0.
constexpr double kPreviewLongSide = 400.0;
// Stored images were normalised on import and are far smaller; a larger
// header means a damaged or foreign record, which is registered as stored
// rather than decoded.
constexpr int kMaxDecodedSide = 12'000;

// Drops one GObject reference. libvips operations hold references to their own inputs, so a
// pointer may be reset while a later image in the chain still needs the earlier one.
struct VipsUnref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

// libvips must be initialised before its other calls. call_once makes concurrent first callers
// wait for the outcome, and a failed start is remembered, not tried again.
bool vips_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = VIPS_INIT("quorvane") == 0;
    if (!ready) vips_error_clear();
  });
  return ready;
}

// The size is compared first, so input shorter than the signature, even empty input, is never read
// past its end.
bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Stored assets are PNG or JPEG; only those two loaders are ever asked.
VipsPtr decode_stored_image(const std::vector<std::uint8_t>& bytes) {
  VipsImage* image = nullptr;
  // The loader's parameter is not const, hence the cast. libvips reads from this buffer without
  // copying it, so `bytes` must outlive the returned image and everything derived from it.
  void* data = const_cast<std::uint8_t*>(bytes.data());
  // Starts as a failure, so bytes that match neither signature return null without any loader
  // being called.
  int failed = 1;
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) {
    failed = vips_pngload_buffer(data, bytes.size(), &image, nullptr);
  } else if (starts_with_bytes(bytes, "\xff\xd8\xff")) {
    failed = vips_jpegload_buffer(data, bytes.size(), &image, nullptr);
  }
  if (failed != 0) {
    vips_error_clear();
    return nullptr;
  }
  return VipsPtr(image);
}

// width x s rounded half away from zero, clamped to the 32-bit range and
// raised to at least 1.
int scaled_side(int side, double s) {
  // In a 4000 x 1 image the scale is 0.1, so the short side comes to 0.1 and rounds to 0; the
  // lower bound makes it 1, since an image cannot have an empty side.
  const double scaled = std::round(static_cast<double>(side) * s);
  const double clamped = std::clamp(scaled, 1.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  // The first bound lies above what an int can hold, and converting an out-of-range double is
  // undefined, so the value is limited once more before the cast.
  return static_cast<int>(std::min(clamped, static_cast<double>(std::numeric_limits<int>::max())));
}

// `in` reduced to exactly `w` x `h` with a triangle filter. Colour is
// premultiplied by alpha around the filter so that transparent pixels do
// not bleed their hidden colour into the edges.
VipsPtr resize_bilinear(VipsImage* in, int w, int h) {
  // Shrink factors are input over output, taken per axis from the rounded sizes. For 1000 x 333
  // reduced to 400 x 133 they are 2.5 and about 2.504, so each axis aims at its own whole number
  // of pixels.
  const double hshrink = static_cast<double>(in->Xsize) / w;
  const double vshrink = static_cast<double>(in->Ysize) / h;
  const bool alpha = vips_image_hasalpha(in);
  const VipsBandFormat format = in->BandFmt;
  VipsImage* step = nullptr;
  VipsPtr current;
  if (alpha) {
    if (vips_premultiply(in, &step, nullptr) != 0) return nullptr;
    current.reset(step);
  }
  VipsImage* source = current ? current.get() : in;
  if (vips_reduce(source, &step, hshrink, vshrink, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
    return nullptr;
  }
  current.reset(step);
  if (alpha) {
    if (vips_unpremultiply(current.get(), &step, nullptr) != 0) return nullptr;
    current.reset(step);
    // Premultiplying and its inverse work in floating point, so the pixels are brought back to the
    // format the input had.
    if (vips_cast(current.get(), &step, format, nullptr) != 0) return nullptr;
    current.reset(step);
  }
  // The filter's own rounding of the output size may differ by a pixel; the
  // path promises exactly w x h.
  if (current->Xsize != w || current->Ysize != h) {
    // Anchored at the top left, so a surplus row or column is cut at the bottom or right, and a
    // missing one is filled by repeating the edge pixels.
    if (vips_gravity(current.get(), &step, VIPS_COMPASS_DIRECTION_NORTH_WEST, w, h, "extend",
                     VIPS_EXTEND_COPY, nullptr) != 0) {
      return nullptr;
    }
    current.reset(step);
  }
  return current;
}

// Saving pulls the pixels through the whole chain of operations, so errors in earlier steps can
// surface here. The buffer belongs to GLib, so it is copied into a vector and released with
// g_free.
std::optional<std::vector<std::uint8_t>> encode_png(VipsImage* image) {
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_pngsave_buffer(image, &buffer, &length, "strip", TRUE, nullptr) != 0) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

// The explicit length 3 keeps the NUL in the search set; a view built from the literal alone would
// end before it.
bool valid_asset_id(std::string_view id) {
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The index into this array also selects the entry in the pointer arrays of load_profile_marks and
// load_signer_marks, so all of them must keep the same order and length.
constexpr std::string_view kMarkKinds[] = {"logo", "stamp", "signature"};

}  // namespace

std::string MarkError::text() const {
  if (const DbError* db = db_error()) return db->text();
  return "invalid asset id";
}

std::optional<std::vector<std::uint8_t>> reduce_image_for_preview(
    const std::vector<std::uint8_t>& stored) {
  if (!vips_ready()) return std::nullopt;
  VipsPtr image = decode_stored_image(stored);
  if (!image) return std::nullopt;
  const int w = image->Xsize;
  const int h = image->Ysize;
  // The sizes come from the header, so an oversized image is turned away before its pixels are
  // decoded. A side of exactly 12000 still passes.
  if (w <= 0 || h <= 0 || w > kMaxDecodedSide || h > kMaxDecodedSide) return std::nullopt;
  const int longer = std::max(w, h);
  if (longer <= kPreviewLongSide) return std::nullopt;
  // A 1000 x 500 image gets 0.4 and becomes 400 x 200; one of 400 x 300 has already returned, as
  // its long side is not above the limit.
  const double s = kPreviewLongSide / longer;
  VipsPtr reduced = resize_bilinear(image.get(), scaled_side(w, s), scaled_side(h, s));
  std::optional<std::vector<std::uint8_t>> png;
  if (reduced) png = encode_png(reduced.get());
  // Decoding is lazy: a damaged stream shows only here, and then the stored
  // bytes are used as they are.
  if (!png) vips_error_clear();
  return png;
}

// The variant in the name keeps the preview and issue copies of one asset apart, so registering
// one does not replace the other.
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
  // Checked before storage is asked, because the id becomes part of the path.
  if (!valid_asset_id(asset_id)) return unexpected(MarkError::invalid_asset_id(std::string(asset_id)));
  DbResult<MarkAsset> loaded = storage.asset(asset_id);
  if (!loaded) return unexpected(MarkError::storage(std::move(loaded).error()));
  MarkAsset asset = std::move(loaded).value();
  std::optional<std::vector<std::uint8_t>> reduced;
  if (use == ImageUse::Preview) reduced = reduce_image_for_preview(asset.bytes);
  // The extension has to match the bytes added below: a JPEG that was reduced is now a PNG, while
  // one left as stored stays "jpg".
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
  // Read after the loop on purpose, since a signer found here overwrites the signature mark the
  // loop has filled in.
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
  // A missing mark is a success holding an empty optional, which callers can tell apart from a
  // storage failure.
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
    // An id that was never chosen leaves its path empty; the profile's mark is not looked up for
    // it.
    if (!*ids[i]) continue;
    // The result is inspected by hand because a missing row leads to the profile's mark. If that
    // mark's own row is missing too, the error is returned, with no further substitute.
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
