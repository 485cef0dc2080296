qv_bench(money_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/money_bench.cc DEPS qv_money)
