qv_fuzz(layout_json_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_json_fuzz.cc
  DEPS qv_model qv_json)
