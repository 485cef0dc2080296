# The reports on the scale of a busy profile: the range summary's time, the
# register and the statement against the bare engine operations on the same
# markup (ratios), and the growth of building the register's rows.
qv_bench(reports_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_bench.cc DEPS qv_commands qv_pdfstore_reports)
