# The engine room: the driver object's commands, driver-type selection, exit notices and the
# shut-down request in process; binding, launcher and protocol through the running driver and
# the stand-ins (Orvex.dll and its incomplete variants, PanelTool.exe, BoardApp.exe, OrvexPeer.exe).
# The in-process exit notices are broadcasts: one at a time with the driver tests.
orvex_add_win_test(engine_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_unit_test.cpp
  LIBS orvexdriver_core
  LOCK orvexdriver
  LABELS engine)
