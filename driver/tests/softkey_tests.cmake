# Soft keys: the action table, the press decoder and the frame monitor as tables, the key reader
# on fakes, the monitor with the KeyStrip.dll simulator (all on the device side alone); the whole
# driver end to end.
orvex_add_win_test(softkey_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_table_test.cpp ${CMAKE_CURRENT_LIST_DIR}/softkey_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/softkey_frame_monitor_test.cpp
  LIBS orvexdriver_device
  LABELS softkey)

orvex_add_win_test(softkey_monitor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_monitor_test.cpp
  LIBS orvexdriver_device orvex_testkit
  LOCK orvexdriver  # the monitor's service event and broadcasts are shared with any running driver
  LABELS softkey)
target_include_directories(softkey_monitor_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins/keystrip)
add_dependencies(softkey_monitor_tests keystrip_sim standin_Orvex)

orvex_add_win_test(softkey_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_e2e_test.cpp
  LIBS orvex_testkit
  LOCK orvexdriver
  LABELS softkey)
target_include_directories(softkey_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins/keystrip ${CMAKE_SOURCE_DIR}/driver)
add_dependencies(softkey_e2e_tests keystrip_sim standin_Orvex OrvexDriver)
