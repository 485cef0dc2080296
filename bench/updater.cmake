qv_bench(updater_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_bench.cc DEPS qv_updater)
