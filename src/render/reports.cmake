# Report markup and files' contents: the register, the statement of account
# and the range summary as Typst markup, the range summary as CSV, and the
# rows and orderings they are built from. Pure: no storage, no engine.
set(qv_reports_dir ${CMAKE_CURRENT_LIST_DIR}/reports)
qv_library(qv_render_reports
  SOURCES
    ${qv_reports_dir}/answers.cc
    ${qv_reports_dir}/report_markup.cc
    ${qv_reports_dir}/orderings.cc
    ${qv_reports_dir}/range_summary.cc
    ${qv_reports_dir}/statement.cc
    ${qv_reports_dir}/register.cc
  DEPS qv_model qv_json qv_money qv_locale qv_tokens qv_util qv_render_markup)
