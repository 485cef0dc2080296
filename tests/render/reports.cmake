qv_test(render_reports_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_test.cc ${CMAKE_CURRENT_LIST_DIR}/report_answers_test.cc DEPS qv_render_reports)
