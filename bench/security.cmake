qv_bench(security_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_bench.cc DEPS qv_commands qv_security)
