qv_bench(image_peak_bench SOURCES image_peak_bench.cc DEPS qv_image PkgConfig::QV_VIPS)
