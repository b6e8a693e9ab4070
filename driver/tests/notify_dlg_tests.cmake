# The notify window in process: the tray record updated from several threads, and the shut-down
# request reaching the running window only.
orvex_add_win_test(notify_dlg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_dlg_test.cpp
  LIBS orvexdriver_program orvex_testkit
  NULL_DRIVER LOCK orvexdriver)
add_dependencies(notify_dlg_tests OrvexDriver)  # the resources come from the built driver
