# The typesetting world: the engine helper process and the compile and
# export operations, over the built-in fonts (fonts.cmake).
qv_library(qv_render_world
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/engine_reply.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/engine_host.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/world.cc
  DEPS qv_render_fonts qv_util qv_platform qv_json Threads::Threads)
target_compile_definitions(qv_render_world PRIVATE QV_ENGINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}/engine")
