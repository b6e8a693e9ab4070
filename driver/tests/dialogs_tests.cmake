# The dialogs in process: the dialog templates and resources of the built driver, and the texts
# the About box and the already-running notice take from the language table.
orvex_add_win_test(dialogs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  LIBS orvexdriver_program orvex_testkit
  NULL_DRIVER LOCK orvexdriver)
add_dependencies(dialogs_tests OrvexDriver)  # the resources come from the built driver
