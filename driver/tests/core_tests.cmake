# Tests of the core rooms: language texts, the shipped language file, the process as users start it.
orvex_add_win_test(core_language_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_language_test.cpp
  LIBS orvexdriver_core orvex_test_support)

orvex_add_win_test(core_langfile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_langfile_test.cpp
  LIBS orvexdriver_core orvex_test_support)
if(TARGET core_langfile_tests)
  target_compile_definitions(core_langfile_tests PRIVATE
    ORVEX_LANG_SOURCE="Z:${CMAKE_SOURCE_DIR}/driver/lang/OrvexDriver_language.utf8.ini")
  add_dependencies(core_langfile_tests orvexdriver_lang)
endif()

orvex_add_win_test(core_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_process_test.cpp
  LIBS orvex_test_support
  NULL_DRIVER LOCK orvexdriver)

orvex_add_win_test(core_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_window_test.cpp
  LIBS orvexdriver_core orvex_test_support
  NULL_DRIVER LOCK orvexdriver)

# A few hundred generated, malformed language files, each given to a driver started in a fresh
# folder (in four shards, each a test of its own).
orvex_add_win_test(core_langfile_generated_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_langfile_generated_test.cpp
  LIBS orvex_test_support
  NULL_DRIVER LOCK orvexdriver)
