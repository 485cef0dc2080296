qv_fuzz(register_rows_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/register_rows_fuzz.cc DEPS qv_render_reports)
