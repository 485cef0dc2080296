# The page's size and start-up time (a node script driving chromium). CI
# runs every build/release/bench/*_bench once, so a small wrapper of that
# name runs the script; the benchmark options it is given are ignored.
find_program(QV_NODE node REQUIRED)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/run.mjs\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/page_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The layout editor's figures (pointer moves, nudge bursts, redraw, history).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/types_page_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/types_bench.mjs\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/types_page_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
