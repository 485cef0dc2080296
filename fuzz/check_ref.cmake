qv_fuzz(check_ref_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_ref_fuzz.cc
  DEPS qv_checkdoc)
