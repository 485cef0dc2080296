# Export, inspection and import of a data pack of many issued documents
# against writing the same rows and files through storage alone.
qv_bench(pack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cc DEPS qv_import)
