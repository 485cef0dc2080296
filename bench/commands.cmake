qv_bench(commands_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cc DEPS qv_commands)
