# Cross-builds 32-bit Windows binaries with Debian's MinGW-w64 compilers.
# See mingw-w64-x86_64.cmake for why the -posix compilers are named.
#
# No emulator is set: running the results needs the 32-bit wine loader
# (package wine32, i386 multiarch), which the build machine does not have.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(REPLIVO_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")
