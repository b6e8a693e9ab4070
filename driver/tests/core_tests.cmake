# Tests of the core rooms: language texts, the shipped language file, the process as users start it.
orvex_add_win_test(core_language_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_language_test.cpp
  LIBS orvexdriver_core orvex_testkit)

orvex_add_win_test(core_langfile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_langfile_test.cpp
  LIBS orvexdriver_core orvex_testkit)
target_compile_definitions(core_langfile_tests PRIVATE
  ORVEX_LANG_SOURCE="Z:${CMAKE_SOURCE_DIR}/driver/lang/OrvexDriver_language.utf8.ini")
add_dependencies(core_langfile_tests orvexdriver_lang)

orvex_add_win_test(core_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_window_test.cpp
  LIBS orvexdriver_core orvex_testkit
  NULL_DRIVER LOCK orvexdriver)

# The driver's process as users start it, and a few hundred generated, malformed language files,
# each given to a driver started in a fresh folder (in four shards, each a test of its own).
foreach(name core_process core_langfile_generated)
  orvex_add_win_test(${name}_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
    LIBS orvex_testkit
    NULL_DRIVER LOCK orvexdriver)
endforeach()

# The shipped i686 programs' import tables, read as files: nothing Windows Vista lacks. The setup
# helper (beside the installation folder in the shipped build) runs elevated from a temporary
# folder: it is checked with the driver.
orvex_add_win_test(core_imports_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_imports_test.cpp
  LIBS orvex_testkit)
