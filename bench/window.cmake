# The window's start-up and command round trip against their baselines; they
# run the window test executable, so they exist where the tests are built.
if(TARGET quorvane-window-test)
  pkg_check_modules(QV_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(QV_BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cc)
  qv_warnings(bare_window)
  target_link_libraries(bare_window PRIVATE qv_page_assets PkgConfig::QV_BENCH_GTK PkgConfig::QV_BENCH_WEBKIT)
  qv_bench(window_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_bench.cc DEPS qv_commands qv_json)
  add_dependencies(window_bench bare_window quorvane-window-test)
  target_compile_definitions(window_bench PRIVATE
    QV_WINDOW_APP="$<TARGET_FILE:quorvane-window-test>" QV_BARE_WINDOW="$<TARGET_FILE:bare_window>")
endif()
