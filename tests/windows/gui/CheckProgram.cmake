# The tables of tovra.exe:
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<tovra.exe> -P CheckProgram.cmake
# A GUI program (subsystem 2, no console) that imports libTovra.dll and system DLLs only: its C and
# C++ runtimes and wxWidgets are linked in, so nothing else has to lie beside it.
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()

string(REGEX MATCH "Subsystem[ \t]+([0-9a-fA-F]+)" subsystem "${dump}")
if(NOT CMAKE_MATCH_1 MATCHES "^0*2$")
  message(FATAL_ERROR "not a Windows GUI program: ${subsystem}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
# DLLs of every Windows since 7.
set(system advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
  ole32.dll oleacc.dll oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll
  version.dll winmm.dll winspool.drv ws2_32.dll)
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST system AND NOT dll STREQUAL "libtovra.dll")
    message(FATAL_ERROR "imports ${dll}, which is neither a system DLL nor libTovra.dll: ${imports}")
  endif()
endforeach()
foreach(dll kernel32.dll user32.dll comctl32.dll libtovra.dll)
  if(NOT dll IN_LIST imports)
    message(FATAL_ERROR "does not import ${dll}: ${imports}")
  endif()
endforeach()
message(STATUS "imports ${imports}")
