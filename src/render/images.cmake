# Normalisation of imported images, on libvips.
if(NOT TARGET PkgConfig::QV_VIPS)
  pkg_check_modules(QV_VIPS REQUIRED IMPORTED_TARGET GLOBAL vips)
endif()
qv_library(qv_render_images SOURCES images.cc DEPS qv_util PkgConfig::QV_VIPS)
