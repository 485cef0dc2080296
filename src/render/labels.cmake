# Printed labels in a label language (kind names, block labels, party
# headings) over the document label tables.
qv_library(qv_render_labels SOURCES ${CMAKE_CURRENT_LIST_DIR}/labels.cc DEPS qv_model)
