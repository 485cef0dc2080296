qv_fuzz(issuer_records_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/issuer_records_fuzz.cc DEPS qv_model)
