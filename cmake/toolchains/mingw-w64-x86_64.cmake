# Cross-builds Windows x86-64 binaries with Debian's MinGW-w64 compilers.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=~/.cache/replivo/qt6-mingw-x86_64 ...
#
# Debian ships each MinGW compiler in two thread models. Only the -posix
# ones implement std::thread, std::mutex and std::condition_variable (on top
# of winpthreads), so those are named here explicitly rather than the
# unsuffixed alternatives, which may point at the win32 model.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(REPLIVO_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")

# Lets ctest and add_custom_command run the .exe files it builds. Debian's
# wine64 package keeps its loader outside PATH, so WINELOADER names it for the
# processes wine starts itself; WINEDEBUG=-all keeps wine's own "fixme" lines
# out of the test output. Set WINEPREFIX to keep tests off ~/.wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(REPLIVO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    if(REPLIVO_WINE64)
        set(CMAKE_CROSSCOMPILING_EMULATOR
            "${CMAKE_COMMAND};-E;env;WINELOADER=${REPLIVO_WINE64};WINEDEBUG=-all;${REPLIVO_WINE64}")
    endif()
endif()
