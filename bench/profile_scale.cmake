# Lists, summaries and reports of a profile of 1,000, 10,000 and 100,000
# documents (seeded in SQL from three issued ones), each beside a bare SQL
# read of the same rows, and a month's reports at 100,000 against 10,000.
qv_bench(profile_scale_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_scale_bench.cc DEPS qv_commands qv_pdfstore
         qv_pdfstore_reports)
