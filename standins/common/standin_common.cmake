# What the stand-ins share: the event record written beside each stand-in. Included by each
# stand-in folder (this folder has no CMakeLists.txt of its own, so order does not matter).
include_guard(GLOBAL)

add_library(orvex_standin_common INTERFACE)
target_include_directories(orvex_standin_common INTERFACE ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/testkit/include)  # UTF-8 converters
target_link_libraries(orvex_standin_common INTERFACE orvex_names)  # the driver's shared names

# orvex_standin_program(<target> <output name>): a GUI program that records how it was started.
function(orvex_standin_program target output_name)
  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/standins/common/start_recorder.cpp)
  orvex_win_target(${target})
  target_link_libraries(${target} PRIVATE orvex_standin_common)
  target_link_options(${target} PRIVATE -municode)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name}
    RUNTIME_OUTPUT_DIRECTORY ${ORVEX_STANDIN_DIR})
endfunction()
