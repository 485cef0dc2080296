# The document screen's opening, key-press and autosave figures (a node
# script driving chromium and qv-invoke). CI runs every
# build/release/bench/*_bench once, so a small wrapper of that name runs the
# script on 20 lines; the benchmark options it is given are ignored.
find_program(QV_NODE node REQUIRED)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/page_document_bench
     CONTENT "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/document_bench.mjs\" --lines 20 --runs 3 --qv-invoke \"$<TARGET_FILE:qv-invoke>\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
