#pragma once
// libvips, loaded the first time an image is decoded or encoded rather than
// when the program starts: it brings some forty libraries of its own (every
// format it knows), which would otherwise be mapped and relocated before the
// window could open, for the few commands that touch images.
//
// Include after <vips/vips.h>, in image/ sources only. Each function below is
// a pointer of the same name and type in namespace quorvane, which hides the
// library's own declaration for code inside the namespace (the library
// itself is not linked, so a call that escapes the namespace fails to link
// rather than reaching a missing symbol at run time). The pointers are null
// until load_vips_library() has succeeded; every caller loads it first.

#include <vips/vips.h>

#include <optional>
#include <string>

#define QV_VIPS_FUNCTIONS(X)                                                                                   \
  X(vips_autorot) X(vips_bandjoin_const1) X(vips_block_untrusted_set) X(vips_cache_set_max)                     \
  X(vips_cache_set_max_files) X(vips_cache_set_max_mem) X(vips_cast) X(vips_cast_uchar) X(vips_colourspace)     \
  X(vips_copy) X(vips_error) X(vips_error_buffer_copy) X(vips_error_clear) X(vips_extract_band)                 \
  X(vips_format_sizeof) X(vips_format_sizeof_unsafe) X(vips_gravity) X(vips_image_get_bands)                    \
  X(vips_image_get_format) X(vips_image_get_height) X(vips_image_get_int) X(vips_image_get_orientation)         \
  X(vips_image_get_string) X(vips_image_get_typeof) X(vips_image_get_width) X(vips_image_hasalpha)              \
  X(vips_image_iskilled) X(vips_image_new_from_buffer) X(vips_image_new_from_memory) X(vips_image_new_memory)   \
  X(vips_image_pipelinev) X(vips_image_write_line) X(vips_image_write_prepare) X(vips_image_write_to_memory)    \
  X(vips_init) X(vips_jpegload_buffer) X(vips_jpegsave_buffer) X(vips_pngload_buffer) X(vips_pngsave_buffer)    \
  X(vips_premultiply) X(vips_reduce) X(vips_ref_string_get_type) X(vips_region_new) X(vips_region_prepare)      \
  X(vips_rshift_const1) X(vips_unpremultiply) X(vips_version) X(vips_shrink) X(vips_image_set_int)

namespace quorvane {

#define QV_VIPS_POINTER(name) inline decltype(&::name) name = nullptr;
QV_VIPS_FUNCTIONS(QV_VIPS_POINTER)
#undef QV_VIPS_POINTER

// Loads the libvips these sources were compiled against, by its library name
// through the system's own search (never a path), and sets every pointer
// above; once per process, safe from any thread. Nothing when it worked, the
// reason otherwise (the pointers then stay null).
[[nodiscard]] const std::optional<std::string>& load_vips_library();

}  // namespace quorvane
