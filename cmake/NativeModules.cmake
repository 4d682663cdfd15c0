# The native build of the add-ons: each a shared library (.so) that the host
# loads with dlopen, with its own copy of the framework's statics as on
# Windows. Three configurations, each a build folder of its own (./run):
#   build/native        ORVANE_SANITIZE=""        plain, with the pure parts' tests
#   build/native-asan   ORVANE_SANITIZE=address   AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer
#   build/native-tsan   ORVANE_SANITIZE=thread    ThreadSanitizer
# The sanitizer flags apply to everything built in the folder: the add-ons,
# the framework and what loads them (a sanitized module needs a sanitized
# program).
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizers of the native add-ons and their host: address, thread or empty")
set_property(CACHE ORVANE_SANITIZE PROPERTY STRINGS "" address thread)

# Everything goes into shared libraries; each module exports only what it
# marks ORVANE_EXPORT, so two modules (or a module and its host) never bind
# to each other's copies of the framework.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Unique-binding symbols would keep a module loaded after dlclose.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

if(ORVANE_SANITIZE STREQUAL "address")
  set(ORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ORVANE_SANITIZE STREQUAL "thread")
  set(ORVANE_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVANE_SANITIZE is address, thread or empty, not '${ORVANE_SANITIZE}'")
endif()
if(ORVANE_SANITIZE_FLAGS)
  add_compile_options(${ORVANE_SANITIZE_FLAGS})
  add_link_options(${ORVANE_SANITIZE_FLAGS})
endif()

# orvane_native_module(TARGET): the module binds its own definitions to
# itself, whatever else is loaded (the C++ runtime's inline objects included),
# and leaves nothing undefined (checked in a plain build; a sanitizer's
# runtime comes from the program).
function(orvane_native_module target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  if(ORVANE_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()
find_package(Threads REQUIRED)
