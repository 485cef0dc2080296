# The checks of issued documents: a 100 MiB PDF file checked whole, and the
# typed-code and file-digest lookups among many issued documents, with the
# plans of those lookups.
qv_bench(checks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/checks_bench.cc DEPS qv_checkdoc)
