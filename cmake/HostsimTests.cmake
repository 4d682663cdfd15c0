# Scenario runs in the host simulator as CTest tests, in the Windows build
# (under Wine) and in the native builds, where the simulator and the add-ons
# run under the sanitizers the tree was built with.

# The sanitizers' settings for a native test: any report ends the run with a
# failure (halt_on_error; LeakSanitizer's check at exit), and a report in its
# output fails the test even where a run would end well. Nothing is
# suppressed; the blocks meant to live for the process are named so by the
# platform layer (utils/platform/process_lifetime.hpp).
set(HOSTSIM_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=report_objects=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
set(HOSTSIM_SANITIZER_REPORT
  "ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|ThreadSanitizer: |runtime error: |SUMMARY: [A-Za-z]+Sanitizer")

# hostsim_test_properties(TEST...)
# What every test that starts the simulator needs: Wine's services on
# Windows (beside fixtures the test requires already), the sanitizers'
# settings natively, and time for the slowest of them (the 1024-module
# scenarios load a thousand modules under Wine, near two minutes on a busy
# machine; ThreadSanitizer runs the stress scenarios several times slower).
function(hostsim_test_properties)
  if(WIN32)
    foreach(test ${ARGN})
      get_test_property(${test} FIXTURES_REQUIRED fixtures)
      if(NOT fixtures)
        set(fixtures)
      endif()
      list(APPEND fixtures wine)
      set_tests_properties(${test} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED "${fixtures}")
    endforeach()
  else()
    set_tests_properties(${ARGN} PROPERTIES TIMEOUT 600 ENVIRONMENT "${HOSTSIM_SANITIZER_ENVIRONMENT}"
      FAIL_REGULAR_EXPRESSION "${HOSTSIM_SANITIZER_REPORT}")
  endif()
endfunction()

# hostsim_scenario_test(NAME SCENARIO ADDONS name=target...)
# Runs a scenario in the host simulator as a test: it passes when every line
# ran and every expectation held. Each add-on is given as NAME=TARGET.
function(hostsim_scenario_test name scenario)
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
  hostsim_test_properties(${name})
endfunction()
