# The engine room: the driver object's commands and driver-type selection in process, on the
# device side alone (no application object); binding, launcher and protocol through the running
# driver and the stand-ins (Orvex.dll and its incomplete variants, PanelTool.exe, BoardApp.exe,
# OrvexPeer.exe). The driver object's monitor shares the service event with the driver tests.
orvex_add_win_test(engine_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_unit_test.cpp
  LIBS orvexdriver_device orvex_testkit
  LOCK orvexdriver
  LABELS engine)

# The running driver with the stand-ins, on the null display where the test owns the tray.
orvex_add_win_test(engine_driver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_driver_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver
  LABELS engine)
target_include_directories(engine_driver_tests PRIVATE ${CMAKE_SOURCE_DIR}/driver)  # tool_commands.h, the ids
foreach(standin standin_Orvex standin_OrvexNoGetButtonTarget standin_OrvexNoStartButtonAdjust
        standin_OrvexNoIsUsingGesture standin_OrvexNoIsAdjuststate standin_paneltool standin_boardapp
        standin_peer keystrip_sim)
  add_dependencies(engine_driver_tests ${standin})
endforeach()
