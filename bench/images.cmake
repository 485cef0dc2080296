qv_bench(images_bench SOURCES images_bench.cc DEPS qv_render_images PkgConfig::QV_VIPS)
