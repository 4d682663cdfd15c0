# Our targets build with -Wall -Wextra and without a warning. Where CI
# configures (CI=true), a warning in our own code fails the build: every
# target made after this file is included compiles with -Werror, while
# third-party code (GoogleTest, added before it; Debian's Dear ImGui and the
# other system headers, included as system headers) stays out of it. Outside CI
# it is off by default: a later Debian's newer compilers bring new warnings,
# and a newcomer's first build should not stop on one (-DORVANE_WERROR=ON
# turns it on in any build folder).
if("$ENV{CI}" STREQUAL "true")
  set(orvane_werror_default ON)
else()
  set(orvane_werror_default OFF)
endif()
option(ORVANE_WERROR "Fail the build on a warning in our own code" ${orvane_werror_default})
set(CMAKE_COMPILE_WARNING_AS_ERROR ${ORVANE_WERROR})

# GCC 12 reports -Wrestrict inside its own bits/char_traits.h wherever it
# inlines std::string's operator+ of a literal and a string (a GCC 12 bug, a
# false positive: the copies never overlap). Which sources show it depends on
# what the optimiser inlines, so on GCC 12 it never fails the build (a new
# one still shows, to be named below), and it is silenced for the sources
# that show it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(ORVANE_GCC12_RESTRICT ON)
  add_compile_options(-Wno-error=restrict)
endif()

# orvane_gcc12_string_restrict(SOURCE...)
# Silences that false positive for these sources, on GCC 12 only; call it in
# the folder whose targets build them.
function(orvane_gcc12_string_restrict)
  if(ORVANE_GCC12_RESTRICT)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()
