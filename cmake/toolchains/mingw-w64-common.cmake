# Shared part of the MinGW-w64 toolchain files; expects REPLIVO_MINGW_TRIPLE.

set(CMAKE_C_COMPILER   ${REPLIVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${REPLIVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${REPLIVO_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR     NAMES ${REPLIVO_MINGW_TRIPLE}-gcc-ar-posix ${REPLIVO_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${REPLIVO_MINGW_TRIPLE}-gcc-ranlib-posix ${REPLIVO_MINGW_TRIPLE}-ranlib)

# Libraries and headers come only from the MinGW sysroot and from prefixes
# the caller names (Qt built for Windows, say): a host library found by
# accident links fine at configure time and fails much later, or worse, not
# at all. Programs are still taken from the host, since they run here.
#
# Every CMAKE_PREFIX_PATH entry is made a root as well, so that
# -DCMAKE_PREFIX_PATH=~/.cache/replivo/qt6-mingw-x86_64 is enough to find Qt.
set(_replivo_roots "/usr/${REPLIVO_MINGW_TRIPLE}")
foreach(_replivo_dir IN LISTS CMAKE_PREFIX_PATH CMAKE_FIND_ROOT_PATH)
    list(APPEND _replivo_roots "${_replivo_dir}")
endforeach()
list(REMOVE_DUPLICATES _replivo_roots)
set(CMAKE_FIND_ROOT_PATH "${_replivo_roots}")
unset(_replivo_roots)
unset(_replivo_dir)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_compile() projects read this file again; pass them the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_PREFIX_PATH CMAKE_FIND_ROOT_PATH)
