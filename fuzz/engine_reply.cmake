qv_fuzz(engine_reply_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_reply_fuzz.cc DEPS qv_render_world)
