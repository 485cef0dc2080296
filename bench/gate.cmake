# "quorvane --gate --render-sample DIR --exercise" end to end against the
# engine alone started cold doing the same compiles and exports, and each
# check's own time.
qv_bench(gate_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gate_bench.cc DEPS qv_gate)
add_dependencies(gate_bench quorvane)
target_compile_definitions(gate_bench PRIVATE QV_PROGRAM="$<TARGET_FILE:quorvane>")
