qv_fuzz(decimal_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/decimal_fuzz.cc DEPS qv_money)
