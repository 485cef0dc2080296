# The page's size and start-up time (a node script driving chromium). CI
# runs every build/release/bench/*_bench once, so a small wrapper of that
# name runs the script; the benchmark options it is given are ignored.
find_program(QV_NODE node REQUIRED)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/run.mjs\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/page_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The records screen's first draw and sort with many documents; the short
# run CI asks for (its benchmark options) draws 500.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/records_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/records_bench.mjs\" \"$@\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/records_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The home screen's draw and the parties search redraw: the same wrapper
# pattern, handing on the options so a smoke run keeps its counts small.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/home_page_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/home_bench.mjs\" \"$@\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/home_page_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The layout editor's figures (pointer moves, nudge bursts, redraw, history).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/types_page_bench
  "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/types_bench.mjs\"\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/types_page_bench
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
