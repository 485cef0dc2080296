# The licence notice of the shipped libraries, generated at build time from
# their licence files by cmake/gen_licences.cmake. The Debian packages are
# those the program's libraries link or load when first needed (libvips,
# libcurl and the Ayatana indicator); each row names the library of ours
# that brings the package in, so a package is listed exactly while that
# library is built. A new dependency adds a row here.
set(qv_licence_packages_file ${CMAKE_CURRENT_BINARY_DIR}/licence_packages.txt)
file(GENERATE OUTPUT ${qv_licence_packages_file} CONTENT
"$<$<TARGET_EXISTS:qv_db>:libsqlite3-0\n>\
$<$<TARGET_EXISTS:qv_util>:libsodium23\n>\
$<$<TARGET_EXISTS:qv_security>:libargon2-1\n>\
$<$<TARGET_EXISTS:qv_platform>:libglib2.0-0\n>\
$<$<TARGET_EXISTS:qv_image>:libvips42\n>\
$<$<TARGET_EXISTS:qv_render_world>:libfreetype6\n>\
$<$<TARGET_EXISTS:qv_i18n>:libicu72\n>\
$<$<TARGET_EXISTS:qv_json>:rapidjson-dev\n>\
$<$<TARGET_EXISTS:qv_page_assets>:libbrotli1\n>\
$<$<TARGET_EXISTS:qv_commands>:libasio-dev\n>\
$<$<TARGET_EXISTS:qv_updater>:libcurl4\n>\
$<$<TARGET_EXISTS:qv_shell>:libgtk-3-0\n>\
$<$<TARGET_EXISTS:qv_shell>:libwebkit2gtk-4.1-0\n>\
$<$<TARGET_EXISTS:qv_shell>:libayatana-appindicator3-1\n>\
$<$<TARGET_EXISTS:qv_zip>:zlib1g\n>\
$<$<TARGET_EXISTS:qv_zip>:libdeflate0\n>")

set(qv_licences_cc ${CMAKE_CURRENT_BINARY_DIR}/licences_data.cc)
add_custom_command(
  OUTPUT ${qv_licences_cc}
  COMMAND ${CMAKE_COMMAND}
          -DPACKAGES=${qv_licence_packages_file}
          -DENGINE_DIR=${CMAKE_SOURCE_DIR}/engine
          -DFONT_LICENCE=${CMAKE_SOURCE_DIR}/fonts/LICENSE-OFL.txt
          -DOUT=${qv_licences_cc}
          -P ${CMAKE_SOURCE_DIR}/cmake/gen_licences.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/gen_licences.cmake
          ${qv_licence_packages_file}
          ${CMAKE_SOURCE_DIR}/engine/package-lock.json
          ${CMAKE_SOURCE_DIR}/fonts/LICENSE-OFL.txt
  COMMENT "Generating the licence notices of the shipped libraries"
  VERBATIM)
target_sources(qv_commands PRIVATE ${qv_licences_cc})
# licences_text reads the family names from the built-in font book;
# preset_layout and validate_layout work on the layout model, label_set on
# the document labels.
target_link_libraries(qv_commands PUBLIC qv_model qv_render_world qv_render_labels)
