# The part shared by the MinGW-w64 toolchain files (Debian's g++-mingw-w64-*): the caller sets
# TOVRA_MINGW_TRIPLE and includes this file.
#
# Libraries that Debian does not package for MinGW (liblhasa) are built by scripts/build-mingw-deps
# into ${XDG_CACHE_HOME:-~/.cache}/tovra/mingw/<triple>/<name>-<version>; pkg-config looks only
# there (PKG_CONFIG_LIBDIR), never in the Linux system's folders. TOVRA_MINGW_DEPS (environment or
# cache) names another folder of such prefixes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1) # Windows 7 and later

set(CMAKE_C_COMPILER ${TOVRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRA_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${TOVRA_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJDUMP ${TOVRA_MINGW_TRIPLE}-objdump)

if(NOT TOVRA_MINGW_DEPS)
  if(DEFINED ENV{TOVRA_MINGW_DEPS})
    set(TOVRA_MINGW_DEPS "$ENV{TOVRA_MINGW_DEPS}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(TOVRA_MINGW_DEPS "$ENV{XDG_CACHE_HOME}/tovra/mingw/${TOVRA_MINGW_TRIPLE}")
  else()
    set(TOVRA_MINGW_DEPS "$ENV{HOME}/.cache/tovra/mingw/${TOVRA_MINGW_TRIPLE}")
  endif()
endif()
# Toolchain files are read again by try_compile projects: hand the folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVRA_MINGW_DEPS TOVRA_MINGW_TRIPLE)

file(GLOB _tovra_mingw_prefixes LIST_DIRECTORIES true "${TOVRA_MINGW_DEPS}/*")
set(_tovra_pc_dirs "")
foreach(_prefix IN LISTS _tovra_mingw_prefixes)
  if(IS_DIRECTORY "${_prefix}/lib/pkgconfig")
    list(APPEND _tovra_pc_dirs "${_prefix}/lib/pkgconfig")
  endif()
endforeach()
list(JOIN _tovra_pc_dirs ":" _tovra_pc_path)
# Never empty: an empty PKG_CONFIG_LIBDIR would be taken as unset by some pkg-config versions.
if(_tovra_pc_path STREQUAL "")
  set(_tovra_pc_path "${TOVRA_MINGW_DEPS}/none")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${_tovra_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOVRA_MINGW_TRIPLE} ${_tovra_mingw_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and the library carry their C and C++ runtimes: they need no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a private prefix of the build tree (cmake/wine-run).
find_program(TOVRA_WINE NAMES wine wine-stable)
if(TOVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
