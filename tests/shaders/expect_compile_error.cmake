# Runs shaderc on SOURCE and passes when it fails, writes no OUT, and its
# messages match EXPECT.
file(REMOVE ${OUT})
execute_process(
  COMMAND ${EMULATOR} ${TOOL} --dxc ${DXC} --symbol kBad --out ${OUT} ${SOURCE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${err}${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "shaderc succeeded on ${SOURCE}")
endif()
if(EXISTS ${OUT})
  message(FATAL_ERROR "shaderc wrote ${OUT} for a failed compile")
endif()
if(NOT "${err}${out}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the messages do not match '${EXPECT}'")
endif()
