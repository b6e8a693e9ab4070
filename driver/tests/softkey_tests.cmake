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

# Benchmark programs for scripts/bench-softkeys.sh (not tests).
if(ORVEX_BUILD_TESTS)
  add_executable(softkey_bench_latency ${CMAKE_CURRENT_LIST_DIR}/softkey_bench_latency.cpp)
  add_executable(softkey_bench_cpu ${CMAKE_CURRENT_LIST_DIR}/softkey_bench_cpu.cpp)
  add_executable(softkey_bench_sleeper ${CMAKE_CURRENT_LIST_DIR}/softkey_bench_sleeper.cpp)
  add_executable(softkey_bench_baseline ${CMAKE_CURRENT_LIST_DIR}/softkey_bench_baseline.cpp)
  foreach(t softkey_bench_latency softkey_bench_cpu softkey_bench_sleeper softkey_bench_baseline)
    orvex_win_target(${t})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVEX_TEST_DIR})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/standins/keystrip ${CMAKE_SOURCE_DIR}/driver)
  endforeach()
  target_link_libraries(softkey_bench_latency PRIVATE orvexdriver_device orvex_testkit)
  target_link_libraries(softkey_bench_cpu PRIVATE orvex_testkit)
  target_compile_options(softkey_bench_cpu PRIVATE -municode)
  target_link_options(softkey_bench_cpu PRIVATE -municode)
  target_compile_options(softkey_bench_sleeper PRIVATE -municode)
  target_link_options(softkey_bench_sleeper PRIVATE -municode)
  target_compile_options(softkey_bench_baseline PRIVATE -municode)
  target_link_options(softkey_bench_baseline PRIVATE -municode)
  target_link_libraries(softkey_bench_baseline PRIVATE shell32 user32)
  add_dependencies(softkey_bench_latency keystrip_sim)
  add_dependencies(softkey_bench_cpu keystrip_sim standin_Orvex OrvexDriver softkey_bench_sleeper
                   softkey_bench_baseline)
endif()
