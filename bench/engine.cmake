# The typesetting world against the engine alone: warm compile + PDF of an
# invoice-like page, the first compile after start, and the helper's memory
# over many different documents.
qv_bench(engine_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_bench.cc DEPS qv_render_world)
