# Tests of document markup: the writers on their own, and whole documents
# typeset for real through the world (node and the engine package in engine/).
qv_test(render_markup_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/markup_primitives_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/markup_blocks_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/markup_page_test.cc
  DEPS qv_render_markup)

# The sample documents come from the document view's sample view.
if(TARGET qv_docview)
  qv_test(render_markup_typeset_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_typeset_test.cc
    DEPS qv_render_markup qv_render_world qv_docview)
  qv_test(render_markup_direction_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_direction_test.cc
    DEPS qv_render_markup qv_render_world qv_render_fit qv_docview)
  # The markup of a wide set of documents, pinned by digests.
  qv_test(render_markup_digest_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_digest_test.cc
    DEPS qv_render_markup qv_docview)
  # Thirty-six documents typeset and read back: about fifteen seconds.
  qv_test(render_markup_samples_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_samples_test.cc
    DEPS qv_render_markup qv_render_world qv_docview
    LABELS slow)
else()
  message(WARNING "The document view (qv_docview) is not built yet: "
                  "render_markup_typeset_test and render_markup_samples_test are left out.")
endif()

qv_test(render_fit_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fit_test.cc
  DEPS qv_render_fit qv_render_markup qv_render_world)
