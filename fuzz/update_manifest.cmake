qv_fuzz(update_manifest_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_manifest_fuzz.cc DEPS qv_updater)
