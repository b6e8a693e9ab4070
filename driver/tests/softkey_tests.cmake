# Soft keys: the action table and the key reader on fakes; the monitor with the KeyStrip.dll
# simulator; the whole driver end to end.
orvex_add_win_test(softkey_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_table_test.cpp ${CMAKE_CURRENT_LIST_DIR}/softkey_reader_test.cpp
  LIBS orvexdriver_core
  LABELS softkey)

orvex_add_win_test(softkey_monitor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_monitor_test.cpp
  LIBS orvexdriver_core orvex_test_support
  LABELS softkey)
if(TARGET softkey_monitor_tests)
  target_include_directories(softkey_monitor_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins/keystrip)
  add_dependencies(softkey_monitor_tests keystrip_sim standin_Orvex)
endif()

orvex_add_win_test(softkey_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_e2e_test.cpp
  LIBS orvex_test_support
  LOCK orvexdriver
  LABELS softkey)
if(TARGET softkey_e2e_tests)
  target_include_directories(softkey_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins/keystrip ${CMAKE_SOURCE_DIR}/driver)
  add_dependencies(softkey_e2e_tests keystrip_sim standin_Orvex OrvexDriver)
endif()
