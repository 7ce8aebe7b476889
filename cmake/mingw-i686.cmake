# SPDX-License-Identifier: BSD-2-Clause
# Cross build of the 32-bit Windows library with mingw-w64 (Debian's
# g++-mingw-w64-i686-posix):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KOVRAND_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
