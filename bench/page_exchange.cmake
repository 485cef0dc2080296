# The batch card's read and check of a list and the import plan of a large
# pack (a node script driving chromium). CI runs every
# build/release/bench/*_bench once, so a small wrapper of that name runs the
# script with 50 rows, 500 documents and one run; the benchmark options it
# is given are ignored.
find_program(QV_NODE node REQUIRED)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_exchange_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/exchange_bench.mjs\" --rows 50 --documents 500 --runs 1\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/page_exchange_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
