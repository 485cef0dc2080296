# Tests of the typesetting world, its fonts and the engine helper. The engine
# tests drive the real helper (node and the npm package in engine/).
qv_test(render_fonts_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fonts_test.cc DEPS qv_render_world)
qv_test(render_run_measure_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/run_measure_test.cc
  DEPS qv_render_fonts qv_render_fit qv_render_markup qv_render_world)
qv_test(render_world_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/world_test.cc DEPS qv_render_world)
qv_test(render_engine_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_test.cc DEPS qv_render_world)
qv_test(render_engine_faults_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_faults_test.cc
  DEPS qv_render_world)
