# Markup generation of a 200-line document beside the compile of the same
# markup (goal: generation under 5 % of compile), and the compile of an
# invoice with a run wider than its block beside one without (goal: at most
# 1.1).
qv_bench(markup_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_bench.cc
  DEPS qv_render_markup qv_render_world)
