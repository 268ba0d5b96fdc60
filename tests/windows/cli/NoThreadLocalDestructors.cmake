# No object of the Windows build registers a destructor for a thread_local variable
# (__cxa_thread_atexit). With MinGW-w64 such a variable's memory is freed when its thread ends
# before its destructor runs, so the destructor works on freed memory: a heap fault now and then
# when threads end side by side. Per-thread objects are kept in tovra::fs::CThreadCache instead.
#
#   cmake -DNM=<nm> -DBUILD=<build tree> -P NoThreadLocalDestructors.cmake
cmake_minimum_required(VERSION 3.21) # symbolic links are not followed (the Wine prefix has z: -> /)
set(objects "")
foreach(part text fs platform filetypes library lha app cli tools tests)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${BUILD}/${part}/*.obj")
  list(APPEND objects ${found})
endforeach()
list(FILTER objects EXCLUDE REGEX "/tests/windows/host/|/wine-prefix/")
file(GLOB programs LIST_DIRECTORIES false "${BUILD}/bin/*.exe")
if(NOT objects OR NOT programs)
  message(FATAL_ERROR "no objects or programs under ${BUILD}")
endif()
set(offenders "")
foreach(file IN LISTS objects programs)
  execute_process(COMMAND ${NM} ${file} OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} ${file} failed")
  endif()
  # x86 adds a leading underscore to C names.
  if(symbols MATCHES " _?__cxa_thread_atexit\n")
    file(RELATIVE_PATH name ${BUILD} ${file})
    list(APPEND offenders ${name})
  endif()
endforeach()
list(LENGTH objects nObjects)
list(LENGTH programs nPrograms)
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "thread_local destructors in:\n  ${text}")
endif()
message(STATUS "${nObjects} objects and ${nPrograms} programs, no thread_local destructor")
