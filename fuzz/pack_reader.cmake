# The data pack reader on hostile archives.
qv_fuzz(pack_reader_fuzz SOURCES pack_reader_fuzz.cc DEPS qv_import)
