qv_fuzz(commands_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_fuzz.cc DEPS qv_commands)
