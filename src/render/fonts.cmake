# The built-in fonts (embedded in the program): their table, the font book
# the engine is given, and the run measure that reads their advance widths.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

set(qv_builtin_font_files
  NotoSans-Regular.ttf NotoSans-Bold.ttf NotoSans-Italic.ttf NotoSans-BoldItalic.ttf
  NotoSansArabic-Regular.ttf NotoSansArabic-Bold.ttf
  NotoSansSymbols2-Regular.ttf NotoSansMath-Regular.ttf)
set(qv_font_paths "")
set(qv_font_index 0)
foreach(f IN LISTS qv_builtin_font_files)
  set(path ${CMAKE_SOURCE_DIR}/fonts/${f})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "built-in font missing: ${path}")
  endif()
  file(SHA256 ${path} QV_FONT_${qv_font_index}_SHA)
  set(QV_FONT_${qv_font_index}_PATH ${path})
  list(APPEND qv_font_paths ${path})
  math(EXPR qv_font_index "${qv_font_index} + 1")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_font_paths})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fonts_data.cc.in ${CMAKE_CURRENT_BINARY_DIR}/fonts_data.cc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/fonts_data.cc PROPERTIES OBJECT_DEPENDS "${qv_font_paths}")

qv_library(qv_render_fonts
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/fonts.cc
    ${CMAKE_CURRENT_BINARY_DIR}/fonts_data.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/run_measure.cc
  DEPS qv_util PkgConfig::FREETYPE Threads::Threads)
