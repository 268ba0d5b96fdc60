# Makes the inputs of the Windows contract test and what the build machine's own libTovra makes of
# them:
#   cmake -DGEN=<tovra-gen> -DCONVERT=<tovra-reference-convert> -DOUT=<folder> -P MakeReference.cmake
#
#   OUT/in/qx2, OUT/in/qx3   the 15 member files of each format (tovra-gen)
#   OUT/in/odd/vyn_odd.qx3   lines that test the reading rules: a whole uma record, a short line, a
#                            lone CR, a Ctrl-Z byte, a line of 200000 bytes, and a last line
#                            without CR LF
#   OUT/expected/...         the reference conversions (tovra-reference-convert)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/in/odd ${OUT}/expected/qx2 ${OUT}/expected/qx3 ${OUT}/expected/odd)

foreach(format qx2 qx3)
  if(format STREQUAL "qx2")
    set(seed 11)
  else()
    set(seed 12)
  endif()
  execute_process(COMMAND ${GEN} --type all --format ${format} --records 40 --seed ${seed}
      -o ${OUT}/in/${format}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tovra-gen --format ${format} failed: ${result}")
  endif()
endforeach()

# The first record: a QX3 uma record is 5166 bytes, CR LF included.
file(READ ${OUT}/in/qx3/vyn_uma.qx3 record LIMIT 5166)
string(ASCII 13 cr)
string(ASCII 26 ctrlz)
string(REPEAT "0123456789" 20000 long)
string(CONCAT odd
  "${record}"
  "short line${cr}\n"
  "a lone${cr}CR and a ${ctrlz} byte${cr}\n"
  "${long}${cr}\n"
  "${record}"
  "last line without an end")
file(WRITE ${OUT}/in/odd/vyn_odd.qx3 "${odd}")

execute_process(COMMAND ${CONVERT} ${OUT}/in ${OUT}/expected RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tovra-reference-convert failed: ${result}")
endif()
