qv_test(render_labels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/labels_test.cc DEPS qv_render_labels)
