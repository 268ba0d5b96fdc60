# tovra_set_warnings(<target>): the project's warning level for one target.
function(tovra_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TOVRA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      $<$<BOOL:${TOVRA_WERROR}>:-Werror>)
  endif()
endfunction()
