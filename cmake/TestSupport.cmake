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
