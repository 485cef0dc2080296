# Export, inspection and import of a data pack of many issued documents
# against writing the same rows and files through storage alone.
# Its over-cap pack is made with libzip.
pkg_check_modules(QV_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
qv_bench(pack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cc DEPS qv_import PkgConfig::QV_LIBZIP)
# The restored book is compared with its source as the tests compare it.
target_include_directories(pack_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
