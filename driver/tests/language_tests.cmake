# The language room: the loader on fresh application objects, the shipped language file, and
# generated malformed files given to the running driver.
orvex_add_win_test(language_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_test.cpp
  LIBS orvexdriver_program orvex_testkit)

orvex_add_win_test(language_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_file_test.cpp
  LIBS orvexdriver_program orvex_testkit)
target_compile_definitions(language_file_tests PRIVATE
  ORVEX_LANG_SOURCE="Z:${CMAKE_SOURCE_DIR}/driver/lang/OrvexDriver_language.utf8.ini")
add_dependencies(language_file_tests orvexdriver_lang)

# A few hundred generated, malformed language files, each given to a driver started in a fresh
# folder (in four shards, each a test of its own).
orvex_add_win_test(language_generated_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_generated_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver)
