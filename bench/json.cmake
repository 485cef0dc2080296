qv_bench(json_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_bench.cc DEPS qv_json)
