# SHA-256 over PDF-sized inputs: the CPU's SHA extensions against
# libsodium's portable rounds, the one the program would use without them.
qv_bench(sha256_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha256_bench.cc DEPS qv_util)
