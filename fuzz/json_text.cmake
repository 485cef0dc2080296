qv_fuzz(json_text_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_text_fuzz.cc DEPS qv_json)
target_include_directories(json_text_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests)
