# The page's size and start-up time with the fake bridge.
qv_page_bench(page_bench run.mjs "")
# The records screen's first draw and sort; the short run CI asks for (its
# benchmark options) draws 500 documents.
qv_page_bench(records_bench records_bench.mjs "\"$@\"")
# The home screen's draw and the parties search redraw; a smoke run keeps
# its counts small.
qv_page_bench(home_page_bench home_bench.mjs "\"$@\"")
# The layout editor's figures (pointer moves, nudge bursts, redraw, history).
qv_page_bench(types_page_bench types_bench.mjs "")
# The document screen's opening, key-press and autosave figures, on 20 lines.
qv_page_bench(page_document_bench document_bench.mjs
              "--lines 20 --runs 3 --qv-invoke \"$<TARGET_FILE:qv-invoke>\"")
# The batch card's read and check of a list and the import plan of a pack.
qv_page_bench(page_exchange_bench exchange_bench.mjs "--rows 50 --documents 500 --runs 1")
# The page's start in the real window and a route change in chromium.
if(TARGET quorvane-window-test)
  qv_page_bench(page_start_bench start_bench.mjs
                "--app \"$<TARGET_FILE:quorvane-window-test>\" --bare \"$<TARGET_FILE:bare_window>\" --starts 1 --changes 1")
endif()
# The issue path against a warm Chromium page printing the same invoice.
qv_page_bench(peer_print_bench peer_print_bench.mjs
              "--issuing \"$<TARGET_FILE:issuing_bench>\" --runs 3")
