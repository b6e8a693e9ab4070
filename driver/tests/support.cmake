# Shared test support: the fake tray for NULL_DRIVER tests and the helpers that run the
# driver from a temporary program folder. Link orvex_test_support.
if(ORVEX_BUILD_TESTS AND NOT TARGET orvex_test_support)
  add_library(orvex_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/fake_tray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/driver_process.cpp)
  orvex_win_target(orvex_test_support)
  target_include_directories(orvex_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(orvex_test_support PUBLIC user32 gdi32 shell32)
  # The driver must be built before tests that start it.
  add_dependencies(orvex_test_support OrvexDriver)
endif()
