# The archive reader on hostile archives, and the writer and reader as a
# round trip of arbitrary members.
qv_fuzz(zip_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_reader_fuzz.cc DEPS qv_zip)
