# The label languages of one markup generation (the per-thread context the
# markup writers read).
qv_library(qv_render_labels SOURCES ${CMAKE_CURRENT_LIST_DIR}/labels.cc DEPS qv_model)
