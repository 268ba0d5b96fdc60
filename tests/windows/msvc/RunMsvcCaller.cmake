# Runs the MSVC-style caller under Wine in a fresh folder with its two inputs, then compares what
# it wrote with the build machine's conversions:
#   cmake -DEMULATOR=<emulator> -DCALLER=<exe> -DREFERENCE=<folder> -DWORK=<folder>
#         -P RunMsvcCaller.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/a ${WORK}/b)
file(COPY ${REFERENCE}/in/qx3/vyn_sei1.qx3 DESTINATION ${WORK}/a)
file(COPY ${REFERENCE}/in/qx2/vyn_sei1.qx2 DESTINATION ${WORK}/b)
execute_process(COMMAND ${EMULATOR} ${CALLER} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the MSVC-style caller failed: exit status ${result} (1, 2: "
    "SetProgressMessage; 4: ConvertQx3ToQx2; 8: ConvertQx2ToQx3; 16, 32: a refusal was not one)")
endif()
foreach(pair "out.qx2;expected/qx2/vyn_sei1.qx2" "out.qx3;expected/qx3/vyn_sei1.qx3")
  list(GET pair 0 made)
  list(GET pair 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${made}
      ${REFERENCE}/${expected} RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "${made} differs from the build machine's ${expected}")
  endif()
endforeach()
