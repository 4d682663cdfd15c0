# hostsim_scenario_test(NAME SCENARIO ADDONS name=target...)
# Runs a scenario in the host simulator as a test: it passes when every line
# ran and every expectation held. Each add-on is given as NAME=TARGET.
function(hostsim_scenario_test name scenario)
  # A build without the simulator (the native one, until it has it) plays none.
  if(NOT TARGET hostsim)
    return()
  endif()
  set(addon_args)
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 addon_name)
    list(GET parts 1 addon_target)
    list(APPEND addon_args --addon ${addon_name}=$<TARGET_FILE:${addon_target}>)
  endforeach()
  add_test(NAME ${name}
    COMMAND hostsim ${addon_args} --config ${CMAKE_CURRENT_BINARY_DIR}/${name}.ini --fresh-config
            ${CMAKE_CURRENT_SOURCE_DIR}/${scenario})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine)
endfunction()
