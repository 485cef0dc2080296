# The page's start in the real window and a route change in chromium (a node
# script). CI runs every build/release/bench/*_bench once, so a small wrapper
# of that name runs the script with one start and one route change; the
# benchmark options it is given are ignored.
if(TARGET quorvane-window-test)
  find_program(QV_NODE node REQUIRED)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/page_start_bench
    CONTENT "#!/bin/sh\nexec \"${QV_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/page/start_bench.mjs\" --app \"$<TARGET_FILE:quorvane-window-test>\" --starts 1 --changes 1\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
