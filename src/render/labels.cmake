# Printed labels in a label language (kind names, block labels, party
# headings) over the document label tables of the i18n module.
if(TARGET qv_i18n)
  qv_library(qv_render_labels
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/labels.cc ${CMAKE_CURRENT_LIST_DIR}/label_table.cc
    DEPS qv_model qv_money qv_i18n)
else()
  message(WARNING "The document label tables (qv_i18n) are not built yet: "
                  "label_table_lookup stays undefined and linking qv_render_labels fails.")
  qv_library(qv_render_labels SOURCES ${CMAKE_CURRENT_LIST_DIR}/labels.cc DEPS qv_model)
endif()
