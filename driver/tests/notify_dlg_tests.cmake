# The notify window and the small dialogs in process: the dialog templates, the texts they take,
# and the tray record updated from several threads.
orvex_add_win_test(notify_dlg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_dlg_test.cpp
  LIBS orvexdriver_program orvex_testkit
  NULL_DRIVER LOCK orvexdriver)
