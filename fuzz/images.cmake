qv_fuzz(images_fuzz SOURCES images_fuzz.cc DEPS qv_image)
