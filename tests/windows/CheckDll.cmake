# The tables of libTovra.dll:
#   cmake -DOBJDUMP=<objdump> -DNM=<nm> -DDLL=<dll> -DIMPLIB=<import library> -DX86=<0|1>
#         -P CheckDll.cmake
# Exports: exactly ConvertQx2ToQx3, ConvertQx3ToQx2, SetProgressMessage, plain names, at ordinals
# 1, 2, 3. Imports: KERNEL32, msvcrt and USER32, nothing else (no runtime DLL beside it). The
# import library: on x86 the decorated __stdcall names (_ConvertQx2ToQx3@12 ...), else the plain
# ones.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll;user32.dll")
  message(FATAL_ERROR "imports: ${imports}")
endif()

# "Ordinal Base 1", then one "[i] +base[n] ..." row per export address, and one "[i] Name" row per
# name, where i is the index into the address table (the ordinal less the base).
string(REGEX MATCH "Ordinal Base ([0-9]+)" base "${dump}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
  message(FATAL_ERROR "ordinal base: ${base}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" names
  "${dump}")
set(rows "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${rows}")
set(exports "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\\[ *([0-9]+)\\] +(.*)" "\\1=\\2" row "${row}")
  list(APPEND exports "${row}")
endforeach()
if(NOT exports STREQUAL "0=ConvertQx2ToQx3;1=ConvertQx3ToQx2;2=SetProgressMessage")
  message(FATAL_ERROR "exports (index into the table of ordinals from 1): ${exports}")
endif()
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" addresses "${dump}")
list(LENGTH addresses count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "${count} export addresses: ${addresses}")
endif()

execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${IMPLIB} failed")
endif()
if(X86)
  set(expected _ConvertQx2ToQx3@12 _ConvertQx3ToQx2@12 _SetProgressMessage@8)
else()
  set(expected ConvertQx2ToQx3 ConvertQx3ToQx2 SetProgressMessage)
endif()
foreach(symbol IN LISTS expected)
  foreach(form "T ${symbol}" "I __imp_${symbol}")
    string(FIND "${symbols}" " ${form}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the import library lacks ${form}")
    endif()
  endforeach()
endforeach()
message(STATUS "exports ${exports}; imports ${imports}")
