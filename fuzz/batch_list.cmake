qv_fuzz(batch_list_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_list_fuzz.cc DEPS qv_batch)
