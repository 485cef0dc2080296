qv_fuzz(commands_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_fuzz.cc DEPS qv_commands)
# The tests' fixed system locale (tests/support/fixed_locale.h).
target_include_directories(commands_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests)
