# The tray menu: its build read back with the menu API, its commands, its drawing, and the
# menu of the running driver opened from the tray and photographed.
orvex_add_win_test(menu_build_test SOURCES menu_build_test.cpp LIBS orvexdriver_program)
# Commands post the driver's exit notices and own the shell's tray window: one at a time with
# the driver tests, on the null display.
orvex_add_win_test(menu_commands_test SOURCES menu_commands_test.cpp
                   LIBS orvexdriver_program orvex_testkit
                   NULL_DRIVER LOCK orvexdriver)
# The icons are read from the built driver's resources.
orvex_add_win_test(menu_draw_test SOURCES menu_draw_test.cpp LIBS orvexdriver_program orvex_testkit)
add_dependencies(menu_draw_test OrvexDriver)
# The running driver's menu on the x11 display: opened by the tray callback, photographed (the
# pictures are kept in the tests folder as menu_open.png and menu_pictures.png) and used.
orvex_add_win_test(menu_screen_test SOURCES menu_screen_test.cpp LIBS orvex_testkit gdiplus
                   LOCK orvexdriver)
target_include_directories(menu_screen_test PRIVATE ${CMAKE_SOURCE_DIR}/driver ${CMAKE_SOURCE_DIR}/afx)
add_dependencies(menu_screen_test OrvexDriver standin_Orvex standin_peer standin_paneltool)
