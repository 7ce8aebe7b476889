# SPDX-License-Identifier: BSD-2-Clause
# Cross build of the 64-bit Windows library with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix). Its test programs need a 64-bit wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KOVRAND_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
