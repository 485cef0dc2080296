qv_fuzz(launch_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_message_fuzz.cc DEPS qv_fileopen)
