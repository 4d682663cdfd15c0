# orvane_discover_tests(TARGET [gtest_discover_tests options...])
# The GoogleTest cases of a Windows test program, each a CTest test that runs
# under Wine once the wine.services fixture (tests/CMakeLists.txt) is up.
function(orvane_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()

# orvane_host_test(TARGET SOURCE...)
# A GoogleTest program that plays the host: it exports the host functions of
# tests/support/fake_host.cpp, so the framework under test finds the program
# as its host, and the tests read what the host saw.
function(orvane_host_test target)
  add_executable(${target} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/fake_host.cpp)
  target_link_libraries(${target} PRIVATE orvane_framework gtest_main)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  orvane_gcc12_string_restrict(${CMAKE_SOURCE_DIR}/tests/support/fake_host.cpp)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  orvane_discover_tests(${target})
endfunction()

# orvane_test_addon_module(TARGET OUTPUT DEFINITION...)
# A test add-on: addon.cpp of the calling folder, built with the framework
# and the shared entry point (tests/support) into OUTPUT.addon64.
function(orvane_test_addon_module target output)
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/addon.cpp)
  target_link_libraries(${target} PRIVATE orvane_framework orvane_test_addon_entry)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} PREFIX "" SUFFIX ".addon64")
endfunction()
