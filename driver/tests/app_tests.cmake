# The application room: the application object in process (the driver object's host, what its
# menu shows; the driver object it makes shares the service event with the driver tests), and the
# process as users start it (single instance, tray, start-up and end).
orvex_add_win_test(app_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_unit_test.cpp
  LIBS orvexdriver_program orvex_testkit
  LOCK orvexdriver)

orvex_add_win_test(app_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_process_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver)

# The shipped i686 programs' import tables, read as files: nothing Windows Vista lacks. The setup
# helper (beside the installation folder in the shipped build) runs elevated from a temporary
# folder: it is checked with the driver.
orvex_add_win_test(imports_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imports_test.cpp
  LIBS orvex_testkit)
