# Tests of document markup: the writers on their own, and whole documents
# typeset for real through the world (node and the engine package in engine/).
qv_test(render_markup_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/markup_primitives_test.cc
  DEPS qv_render_markup)
