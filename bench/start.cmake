# A start with thousands of files left to put in place against one with
# none: the first command's answer, and when every file is in place.
qv_bench(start_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_bench.cc DEPS qv_commands)
