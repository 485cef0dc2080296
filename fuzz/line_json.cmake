qv_fuzz(line_json_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_json_fuzz.cc DEPS qv_model)
