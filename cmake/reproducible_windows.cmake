# SPDX-License-Identifier: BSD-2-Clause
# The Windows binaries' bytes depend on the sources alone: no link time in
# the PE headers, and the source and build folders kept as "." and "build"
# in file names that code and debug information hold (the build folder's
# map, given last, is tried first). Set here, not in the cached flags, so an
# existing build folder gets them too.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
