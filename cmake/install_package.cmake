# SPDX-License-Identifier: BSD-2-Clause
# What a consumer finds after installing the library: the CMake package
# (find_package(kovrand) and kovrand::kovrandapi), the pkg-config file
# kovrand.pc and the licence. The CMake package finds the prefix from its own
# place, so a tree moved elsewhere still works.
include(CMakePackageConfigHelpers)

set(KOVRAND_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kovrand)
install(EXPORT kovrandTargets NAMESPACE kovrand::
  DESTINATION ${KOVRAND_CMAKE_DIR} COMPONENT development)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kovrandConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/kovrandConfig.cmake @ONLY)
# Programs built against 1.x run with any later 1.x (one SONAME).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/kovrandConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/kovrandConfig.cmake
              ${PROJECT_BINARY_DIR}/package/kovrandConfigVersion.cmake
  DESTINATION ${KOVRAND_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # kovrand.pc names the prefix it is installed into, known only at install
  # time (cmake --install --prefix, CPack's /usr): the file is made then.
  set(KOVRAND_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(KOVRAND_PC_PREFIX "@KOVRAND_INSTALL_PREFIX@")
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
      set(KOVRAND_PC_${kind} ${CMAKE_INSTALL_${kind}})
    else()
      set(KOVRAND_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  set(pc_template ${PROJECT_BINARY_DIR}/package/kovrand.pc.in)
  set(pc_file ${PROJECT_BINARY_DIR}/package/install/kovrand.pc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/kovrand.pc.in ${pc_template} @ONLY)
  if(IS_ABSOLUTE ${KOVRAND_PC_DIR})
    set(pc_destination ${KOVRAND_PC_DIR})
  else()
    set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${KOVRAND_PC_DIR}")
  endif()
  install(CODE "
    set(KOVRAND_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${pc_template}\" \"${pc_file}\" @ONLY)
    file(INSTALL \"${pc_file}\" DESTINATION \"${pc_destination}\")"
    COMPONENT development)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
