# Runs tovra-gen as a program: --type all writes the 15 member files of the format into a folder,
# --bytes gives the whole records that fit, and a bad type is a usage error.
#   cmake -DGEN=<tovra-gen> -DOUT=<folder> -P CheckGenerator.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GEN} --type all --format qx3 --bytes 10000 --seed 3 -o ${OUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tovra-gen --type all failed: ${result}")
endif()
set(expected
  "kis:1729" "kyu:1248" "ket5:4002" "ket:839" "syu:2010" "den1:848" "den2:1000" "sei1:3200"
  "sei2:600" "ods:1504" "kod:1504" "com1:3010" "tok1:2002" "tok2:743" "uma:5166")
foreach(entry IN LISTS expected)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 key)
  list(GET parts 1 length)
  set(path ${OUT}/vyn_${key}.qx3)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing ${path}")
  endif()
  file(SIZE ${path} size)
  math(EXPR records "10000 / ${length}")
  if(records LESS 1)
    set(records 1)
  endif()
  math(EXPR want "${records} * ${length}")
  if(NOT size EQUAL want)
    message(FATAL_ERROR "${path}: ${size} bytes, expected ${want}")
  endif()
endforeach()
execute_process(COMMAND ${GEN} --type nope --format qx2 --records 1 -o ${OUT}/x
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 2 OR NOT error MATCHES "nope")
  message(FATAL_ERROR "a bad type gives ${result}: ${error}")
endif()
file(REMOVE_RECURSE ${OUT})
