# SPDX-License-Identifier: BSD-2-Clause
# kovrand_add_version_resource(TARGET FILE_NAME DESCRIPTION): on Windows, the
# target's binary carries a version resource with the project version as its
# file and product version (what Explorer's details and installers show).
function(kovrand_add_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(KOVRAND_RC_FILE_TYPE VFT_APP)
  else()
    set(KOVRAND_RC_FILE_TYPE VFT_DLL)
  endif()
  set(KOVRAND_RC_FILE_NAME ${file_name})
  get_filename_component(KOVRAND_RC_NAME ${file_name} NAME_WE)
  set(KOVRAND_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
