# The page's benchmarks, each against the fake back end and the real one
# (page/back_end.mjs: qv-invoke behind the page's own bridge). Each is given
# "$@": the short run CI asks for (its benchmark options) keeps its counts
# small; without them it runs at full size (bench/goals).
set(qv_invoke_arg "--qv-invoke \"$<TARGET_FILE:qv-invoke>\"")
# The page script's size, and its start to the filled skeleton.
qv_page_bench(page_bench run.mjs "${qv_invoke_arg} \"$@\"")
# The records screen's first draw and sort.
qv_page_bench(records_bench records_bench.mjs "${qv_invoke_arg} \"$@\"")
# The home screen's draw and the parties search redraw.
qv_page_bench(home_page_bench home_bench.mjs "${qv_invoke_arg} \"$@\"")
# The layout editor's figures (pointer moves, nudge bursts, redraw, history).
qv_page_bench(types_page_bench types_bench.mjs "${qv_invoke_arg} \"$@\"")
# The document screen's opening, key-press and autosave figures.
qv_page_bench(page_document_bench document_bench.mjs "${qv_invoke_arg} \"$@\"")
# The batch card's read and check of a list and the import plan of a pack.
qv_page_bench(page_exchange_bench exchange_bench.mjs "${qv_invoke_arg} \"$@\"")
# The page's start in the real window and a route change in chromium.
if(TARGET quorvane-window-test)
  qv_page_bench(page_start_bench start_bench.mjs
                "--app \"$<TARGET_FILE:quorvane-window-test>\" --bare \"$<TARGET_FILE:bare_window>\" \"$@\"")
endif()
# The issue path against a warm Chromium page printing the same invoice.
qv_page_bench(peer_print_bench peer_print_bench.mjs
              "--issuing \"$<TARGET_FILE:issuing_bench>\" \"$@\"")
