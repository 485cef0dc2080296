qv_test(images_test SOURCES images_test.cc DEPS qv_render_images PkgConfig::QV_VIPS Threads::Threads)
