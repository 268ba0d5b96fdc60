# "実行" from the dialog under Wine against tovra-cli run on the build machine, on one archive:
#   cmake -DEMULATOR=<GUI runner> -DTEST=<tovra_windows_ui_tests.exe> -DCLI=<host tovra-cli>
#         -DSAMPLE=<archive> -DWORK=<folder> -P UiJob.cmake
# Both output archives must hold the same member names in the same order, each with the same
# bytes (the members' times may differ).
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/linux ${WORK}/windows)
get_filename_component(name ${SAMPLE} NAME)
set(archive qcv2_${name})

# The build machine's run: members that do not convert (ket5 to QX3) give exit status 1.
execute_process(COMMAND ${CLI} run -o ${WORK}/linux ${SAMPLE} RESULT_VARIABLE result
  OUTPUT_QUIET)
if(NOT EXISTS ${WORK}/linux/${archive})
  message(FATAL_ERROR "tovra-cli run made no ${archive} (exit status ${result})")
endif()

string(TIMESTAMP start "%s")
execute_process(COMMAND ${EMULATOR} ${TEST} --gtest_brief=1 --gtest_filter=JobTest.*
    "--sample=Z:${SAMPLE}" "--out=Z:${WORK}/windows"
  RESULT_VARIABLE result)
string(TIMESTAMP end "%s")
math(EXPR seconds "${end} - ${start}")
message(STATUS "the job from the dialog under Wine: ${seconds} s, Wine's start included")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the job from the dialog failed: exit status ${result}")
endif()

foreach(side linux windows)
  execute_process(COMMAND ${CLI} list ${WORK}/${side}/${archive} OUTPUT_VARIABLE members_${side}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tovra-cli list ${WORK}/${side}/${archive}: exit status ${result}")
  endif()
  execute_process(COMMAND ${CLI} extract ${WORK}/${side}/${archive} ${WORK}/${side}/members
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tovra-cli extract ${WORK}/${side}/${archive}: exit status ${result}")
  endif()
endforeach()
if(NOT members_linux STREQUAL members_windows)
  message(FATAL_ERROR "the members differ:\nLinux:\n${members_linux}\nWindows:\n${members_windows}")
endif()
string(REGEX REPLACE "\r?\n$" "" members "${members_linux}")
string(REGEX REPLACE "\r?\n" ";" members "${members}")
list(LENGTH members count)
if(count EQUAL 0)
  message(FATAL_ERROR "no members in ${archive}")
endif()
foreach(member IN LISTS members)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/linux/members/${member}
      ${WORK}/windows/members/${member}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${member} differs between the two ${archive}")
  endif()
endforeach()
message(STATUS "${count} members, the same names, order and bytes: ${members}")
