qv_bench(db_parties_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_parties_bench.cc DEPS qv_db)
