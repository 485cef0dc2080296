# Issuing a one-page invoice through issue_draft_document against the bare
# engine operations on equivalent markup, and the first-page preview against
# the same; ratios and the share of each engine operation.
qv_bench(issuing_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/issuing_bench.cc DEPS qv_pdfstore)
