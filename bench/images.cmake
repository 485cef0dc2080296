qv_bench(images_bench SOURCES images_bench.cc DEPS qv_image PkgConfig::QV_VIPS)
