# SPDX-License-Identifier: BSD-2-Clause
# The warning set the library, the emulator and the tool are kept clean
# under. The test command's builds make every warning an error
# (-DKOVRAND_WARNINGS_AS_ERRORS=ON); a user's plain build only shows them.
option(KOVRAND_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(KOVRAND_STRICT_WARNINGS
  -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Wpedantic
  -Wnon-virtual-dtor -Woverloaded-virtual)
if(KOVRAND_WARNINGS_AS_ERRORS)
  list(APPEND KOVRAND_STRICT_WARNINGS -Werror)
endif()

# Adds the subdirectories named with the strict set in force for their
# targets only; the directories added afterwards (tests, benchmarks) keep
# the plain set, since test macros and benchmark fixtures are not ours.
macro(kovrand_add_strict_subdirectories)
  get_directory_property(kovrand_saved_options COMPILE_OPTIONS)
  add_compile_options(${KOVRAND_STRICT_WARNINGS})
  foreach(kovrand_dir ${ARGN})
    add_subdirectory(${kovrand_dir})
  endforeach()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kovrand_saved_options}")
endmacro()
