# CMake toolchain for Windows x86-64 with Debian's mingw-w64 (the POSIX
# thread model, which C++'s std::thread and std::mutex need):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix of the cross-built libraries> ...
# scripts/package-windows builds Qt, libcurl, libusb and dfu-util into such a
# prefix with this same file. Libraries, headers and packages are looked for
# only under the cross prefixes, never in the host's /usr; programs (moc, the
# host Qt tools) only on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZORVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZORVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORVEX_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZORVEX_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZORVEX_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The cross prefixes: mingw-w64's own (zlib of libz-mingw-w64-dev lives
# there) and whatever CMAKE_PREFIX_PATH names.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZORVEX_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools built for Windows run under Wine on this machine.
find_program(ZORVEX_WINE wine)
if(ZORVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORVEX_WINE})
endif()
