qv_fuzz(locale_text_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/locale_text_fuzz.cc
  DEPS qv_tokens qv_locale qv_i18n qv_recurring)
