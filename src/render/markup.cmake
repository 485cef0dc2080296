# Document markup: the Typst source of a document's pages from its layout and
# view, and the fit measurements read back from the compiled pages.
set(qv_markup_dir ${CMAKE_CURRENT_LIST_DIR}/typst_src)
# Only the document view's headers are read (the view and the mark images are
# plain records), so its library is not linked.
set(qv_markup_deps qv_model qv_money qv_tokens qv_render_labels qv_render_fonts)
qv_library(qv_render_markup
  SOURCES
    ${qv_markup_dir}/script.cc
    ${qv_markup_dir}/text.cc
    ${qv_markup_dir}/building_blocks.cc
    ${qv_markup_dir}/line_table.cc
    ${qv_markup_dir}/block_content.cc
    ${qv_markup_dir}/page.cc
    ${qv_markup_dir}/document.cc
  DEPS ${qv_markup_deps})

qv_library(qv_render_fit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fit.cc
  DEPS qv_render_markup qv_render_world qv_json qv_model)
