# Shared build rules: output folders, Windows target flags and the Wine test helper.

# Every test's time limit is multiplied by this: the emulated 32-bit guest runs programs many
# times slower than this machine's wine64 (preset win32-tests).
set(ORVEX_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor for every test's time limit")
function(orvex_timeout var seconds)
  math(EXPR t "${seconds} * ${ORVEX_TEST_TIMEOUT_SCALE}")
  set(${var} ${t} PARENT_SCOPE)
endfunction()

if(WIN32)
  set(ORVEX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)        # the installation folder: products only
  set(ORVEX_STANDIN_DIR ${CMAKE_BINARY_DIR}/standins) # outside components' stand-ins, never shipped
  set(ORVEX_TEST_DIR ${CMAKE_BINARY_DIR}/tests)       # test programs
  set(ORVEX_WIN32_DIST_DIR "" CACHE PATH "Installation folder of the shipped i686 build, read by the x86_64 tests")
  file(MAKE_DIRECTORY ${ORVEX_DIST_DIR} ${ORVEX_STANDIN_DIR} ${ORVEX_TEST_DIR})

  # Flags every Windows target gets: wide-character APIs, no run-time DLLs beside the program.
  function(orvex_win_target target)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                               _WIN32_WINNT=0x0601 WINVER=0x0601)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type>)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
  endfunction()

  # Targets of a folder and its subfolders, test folders left out.
  function(orvex_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
      get_filename_component(name ${sub} NAME)
      if(NOT name STREQUAL "tests")
        orvex_collect_targets(${sub} more)
        list(APPEND targets ${more})
      endif()
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
  endfunction()

  # orvex_depend_on_folders(target folder...): `target` is built after everything the named
  # top-level folders build (their tests left out). Call it deferred, once every folder is read.
  function(orvex_depend_on_folders target)
    foreach(dir ${ARGN})
      orvex_collect_targets(${CMAKE_SOURCE_DIR}/${dir} found)
      set(targets "")
      foreach(t ${found})  # tools built only on request (benchmarks) stay out
        get_target_property(on_request ${t} EXCLUDE_FROM_ALL)
        if(NOT on_request)
          list(APPEND targets ${t})
        endif()
      endforeach()
      if(targets)
        add_dependencies(${target} ${targets})
      endif()
    endforeach()
  endfunction()

  if(ORVEX_BUILD_TESTS AND NOT TARGET gtest)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
    include(GoogleTest)
  endif()

  # orvex_test_relative_path(<var> <file>): <file> relative to the test programs' folder, with
  # backslashes doubled for a C string literal; "" when <file> is empty.
  function(orvex_test_relative_path var path)
    set(p "")
    if(path)
      file(RELATIVE_PATH p ${ORVEX_TEST_DIR} ${path})
      string(REPLACE "/" "\\\\" p "${p}")
    endif()
    set(${var} "${p}" PARENT_SCOPE)
  endfunction()

  # orvex_add_win_test(name SOURCES ... [LIBS ...] [NULL_DRIVER] [NO_GTEST_MAIN] [LOCK name] [LABELS ...])
  # A GoogleTest program run under wine64. NULL_DRIVER runs it in the prefix that uses
  # Wine's null graphics driver, where a test may own the shell's tray window itself.
  function(orvex_add_win_test name)
    cmake_parse_arguments(T "NULL_DRIVER;NO_GTEST_MAIN" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ORVEX_BUILD_TESTS)
      return()
    endif()
    add_executable(${name} ${T_SOURCES})
    orvex_win_target(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVEX_TEST_DIR})
    if(T_NO_GTEST_MAIN)
      target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest)
    else()
      target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
    endif()
    set(env "ORVEX_WINE_GRAPHICS=x11")
    if(T_NULL_DRIVER)
      set(env "ORVEX_WINE_GRAPHICS=null")
    endif()
    orvex_timeout(limit 120)
    set(props ENVIRONMENT "${env}" TIMEOUT ${limit})
    if(T_LABELS)
      list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(T_LOCK)  # tests that share a per-logon object (the driver's single instance) run one at a time
      list(APPEND props RESOURCE_LOCK ${T_LOCK})
    endif()
    if(ORVEX_SHIPPED_FILES_SUITE)
      # One Wine start a program: in the emulated 32-bit guest each start takes seconds.
      add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ORVEX_TEST_DIR})
      set_tests_properties(${name} PROPERTIES ${props})
    else()
      gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${limit}
        WORKING_DIRECTORY ${ORVEX_TEST_DIR}
        PROPERTIES ${props})
    endif()
  endfunction()
endif()
