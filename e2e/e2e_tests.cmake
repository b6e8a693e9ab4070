# The installation folder under Wine, through its process boundary only. Runs on the null
# graphics driver, where the test itself owns the shell's tray window.
orvex_add_win_test(e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/suite_test.cpp
  LIBS orvex_testkit
  NULL_DRIVER LOCK orvexdriver LABELS e2e)
# The folder under test: every product and stand-in, built before the test program.
add_dependencies(e2e_tests demo)

# The settings editor as users run it, with real input on the X11 prefix's display (the lock
# keeps the tests that click and type on that display apart).
orvex_add_win_test(editor_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/editor_test.cpp
  LIBS orvex_testkit
  LOCK orvexdriver LABELS e2e)
add_dependencies(editor_e2e_tests CfgAmend)
# The test finds the widgets where the editor's form puts them.
add_custom_command(TARGET editor_e2e_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/cfgamend/amendconfigfile.ui
          $<TARGET_FILE_DIR:editor_e2e_tests>/amendconfigfile.ui)

# The suite installed, used, upgraded and removed as its users meet it: the x86_64 variant of
# the setup into a fresh prefix, the driver's menu, the editor as a user whom the folder's
# rights bind, a silent upgrade over the running driver, the uninstall. (The i686 tree runs the
# shipped packages through test_installer.sh instead.)
if(NOT ORVEX_SHIPPED_FILES_SUITE)
  add_test(NAME Installed.SuiteInstallUseUpgradeRemove
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installed_suite_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  # It clicks and types on the display the other input tests use.
  set_tests_properties(Installed.SuiteInstallUseUpgradeRemove PROPERTIES
    ENVIRONMENT MAKENSIS=${MAKENSIS} RESOURCE_LOCK orvexdriver TIMEOUT 600 LABELS "e2e;installer")
endif()
