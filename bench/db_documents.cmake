# The document and payment reads, number allocation and opening on a real
# file of realistic size, with the query plans of those paths.
qv_bench(db_documents_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_documents_bench.cc DEPS qv_db qv_numbering)
