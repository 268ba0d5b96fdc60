# Runs one Windows program under Wine in a fresh scratch folder:
#   cmake -DWINE=<wine> -DWORK=<folder> -DARGS=<program;arguments...> -P RunWine.cmake
# The environment (WINEPREFIX and the rest) comes from the test. Fails when the program does.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${WINE} ${ARGS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${ARGS}: exit status ${result}")
endif()
