# Makes the private Wine prefix of the Windows tests once:
#   cmake -DWINE=<wine> -DWINESERVER=<wineserver> -DPREFIX=<folder> -P WinePrefix.cmake
# It uses Wine's null graphics driver (HKCU\Software\Wine\Drivers, Graphics = null): windows are
# real to the programs, and no display is needed. WINEPREFIX in the environment must be PREFIX.
if(NOT "$ENV{WINEPREFIX}" STREQUAL "${PREFIX}")
  message(FATAL_ERROR "WINEPREFIX is \"$ENV{WINEPREFIX}\", not ${PREFIX}")
endif()
set(ready ${PREFIX}/.tovra-ready)
if(EXISTS ${ready})
  return()
endif()
file(REMOVE_RECURSE ${PREFIX})
get_filename_component(wine_dir ${WINE} DIRECTORY)
find_program(WINEBOOT NAMES wineboot wineboot-stable HINTS ${wine_dir})
if(WINEBOOT)
  set(boot ${WINEBOOT} -i)
else()
  set(boot ${WINE} wineboot -i)
endif()
execute_process(COMMAND ${boot} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed: ${result}")
endif()
execute_process(
  COMMAND ${WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "setting the null graphics driver failed: ${result}")
endif()
# The registry is written when the server ends.
execute_process(COMMAND ${WINESERVER} -w)
file(TOUCH ${ready})
