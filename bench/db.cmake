qv_bench(db_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/db_bench.cc DEPS qv_db)
