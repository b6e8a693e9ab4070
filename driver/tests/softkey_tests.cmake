# Soft keys: the action table and the key reader on fakes; the monitor with the KeyStrip.dll
# simulator; the whole driver end to end.
orvex_add_win_test(softkey_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/softkey_table_test.cpp ${CMAKE_CURRENT_LIST_DIR}/softkey_reader_test.cpp
  LIBS orvexdriver_core
  LABELS softkey)
