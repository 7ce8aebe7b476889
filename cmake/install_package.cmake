# SPDX-License-Identifier: BSD-2-Clause
# What a consumer finds after installing the library: the CMake package
# (find_package(kovrand) and kovrand::kovrandapi), the pkg-config file
# kovrand.pc and the licence. Both are relocatable: they find the prefix from
# their own place, so a package unpacked anywhere works.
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
  set(KOVRAND_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
    # Folders given outside the prefix stay where they were given.
    set(KOVRAND_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
    set(KOVRAND_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
    set(KOVRAND_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
  else()
    file(RELATIVE_PATH pc_to_prefix /prefix/${KOVRAND_PC_DIR} /prefix)
    set(KOVRAND_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    set(KOVRAND_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(KOVRAND_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/kovrand.pc.in ${PROJECT_BINARY_DIR}/package/kovrand.pc
    @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/kovrand.pc
    DESTINATION ${KOVRAND_PC_DIR} COMPONENT development)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
