# Runs one Windows program under Wine in a fresh scratch folder:
#   cmake -DEMULATOR=<the build's emulator> -DWORK=<folder> -DARGS=<program;arguments...>
#         -P RunWine.cmake
# Fails when the program does; the exit status 77 (nothing could run here) is not a failure: the
# test's SKIP_REGULAR_EXPRESSION then sees the program's "skipped" line.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${ARGS} RESULT_VARIABLE result)
if(NOT result EQUAL 0 AND NOT result EQUAL 77)
  message(FATAL_ERROR "${ARGS}: exit status ${result}")
endif()
