# Batch issue against the same drafts issued one by one, and the recurring
# sweep at its per-type cap against the bare inserts of its drafts.
qv_bench(batch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cc DEPS qv_batch)
