# Tests of the core rooms: language texts, the shipped language file, the process as users start it.
orvex_add_win_test(core_language_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_test.cpp
  LIBS orvexdriver_core orvex_testkit)

orvex_add_win_test(core_langfile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_file_test.cpp
  LIBS orvexdriver_core orvex_testkit)
target_compile_definitions(core_langfile_tests PRIVATE
  ORVEX_LANG_SOURCE="Z:${CMAKE_SOURCE_DIR}/driver/lang/OrvexDriver_language.utf8.ini")
add_dependencies(core_langfile_tests orvexdriver_lang)

orvex_add_win_test(core_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_process_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver)

orvex_add_win_test(core_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_dlg_test.cpp
  LIBS orvexdriver_core orvex_testkit
  NULL_DRIVER LOCK orvexdriver)

# A few hundred generated, malformed language files, each given to a driver started in a fresh
# folder (in four shards, each a test of its own).
orvex_add_win_test(core_langfile_generated_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_generated_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver)

# The shipped i686 programs' import tables, read as files: nothing Windows Vista lacks. The setup
# helper (beside the installation folder in the shipped build) runs elevated from a temporary
# folder: it is checked with the driver.
orvex_shipped_file(shipped_driver OrvexDriver.exe)
orvex_shipped_file(shipped_helper ../setup/OrvexSetupHelper.exe)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/shipped_driver_path.h
  CONTENT "#pragma once\n// The shipped i686 programs, relative to the test program.\n#define ORVEX_SHIPPED_DRIVER L\"${shipped_driver}\"\n#define ORVEX_SHIPPED_HELPER L\"${shipped_helper}\"\n")
orvex_add_win_test(core_imports_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imports_test.cpp
  LIBS orvex_testkit)
target_include_directories(core_imports_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
