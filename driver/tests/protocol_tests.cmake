# The protocol in process: the exit notices (broadcasts: one at a time with the driver tests) and
# the shut-down request.
orvex_add_win_test(protocol_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_unit_test.cpp
  LIBS orvexdriver_program orvex_testkit
  LOCK orvexdriver
  LABELS protocol)

# The message protocol through the driver's process boundary: a peer's posted and sent
# board-state messages while the shell is slow, and a seeded stream of every message the
# notify window takes.
orvex_add_win_test(protocol_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_process_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver LABELS protocol)
target_include_directories(protocol_process_tests PRIVATE ${CMAKE_SOURCE_DIR}/driver)
add_dependencies(protocol_process_tests standin_Orvex keystrip_sim)
