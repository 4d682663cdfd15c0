# Writes the add-on's build stamp header, run at every build:
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DFALLBACK_STAMP=... -P build_stamp.cmake
# In a git checkout of SOURCE_DIR: the committer date of HEAD in UTC and its
# short id, so the same commit always gives the same stamp. Elsewhere (a
# source archive, no git): FALLBACK_STAMP, the configure time, and "unknown".
# The file is rewritten only when its text changes: an unchanged HEAD
# rebuilds nothing.
cmake_minimum_required(VERSION 3.25)

set(stamp "${FALLBACK_STAMP}")
set(commit "unknown")

find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  # Only the checkout the sources are: a source archive unpacked inside some
  # other repository must not take that repository's commit.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT top_failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT top_failed AND top STREQUAL source)
    set(ENV{TZ} UTC0)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" -c log.showSignature=false
                            show -s --format=%cd%n%h --abbrev=10
                            --date=format-local:%Y-%m-%dT%H:%M:%S HEAD
                    OUTPUT_VARIABLE shown RESULT_VARIABLE show_failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT show_failed AND shown MATCHES "^([0-9]+-[0-9]+-[0-9]+T[0-9]+:[0-9]+:[0-9]+)\n([0-9a-f]+)$")
      set(stamp "${CMAKE_MATCH_1}")
      set(commit "${CMAKE_MATCH_2}")
    endif()
  endif()
endif()

set(text "// Made by the build (cmake/build_stamp.cmake) from the commit built.
#pragma once

namespace addon {
// Shown in the About block of the panel; UTC, ISO 8601 without a zone.
inline constexpr const char* kBuildStamp = \"${stamp}\";
// The commit's short id, or \"unknown\" outside a git checkout.
inline constexpr const char* kBuildCommit = \"${commit}\";
}  // namespace addon
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
