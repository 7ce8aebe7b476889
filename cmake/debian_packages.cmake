# SPDX-License-Identifier: BSD-2-Clause
# Debian packages, made by `cpack -G DEB` in a build folder:
#   libkovrandapi1     the library (and its virtual edition) with the udev rule
#   libkovrandapi-dev  the headers, the CMake package and kovrand.pc
#   kovr               the tool with its manual page and shell completion
# Dependencies on system libraries come from dpkg-shlibdeps.
if(WIN32)
  return()
endif()

set(CPACK_PACKAGE_NAME kovrand)
set(CPACK_PACKAGE_VENDOR "the kovrand developers")
set(CPACK_PACKAGE_CONTACT "the kovrand developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host library and tool for a small USB HID security token")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Packages carry stripped binaries, as Debian ships them.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime udev development tool)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_RUNTIME_GROUP runtime)
set(CPACK_COMPONENT_UDEV_GROUP runtime)
set(CPACK_COMPONENT_DEVELOPMENT_GROUP development)
set(CPACK_COMPONENT_TOOL_GROUP tool)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(kovrand_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkovrandapi${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Host library of a small USB HID security token
 libkovrandapi.so.1 reaches the token through hidraw: a file system kept in
 token memory, PINs, token keys, random numbers, keyed hashing and a
 TEA-family cipher. The udev rule gives the user at the seat the token's node.
 A virtual edition in /usr/lib/kovrand-virtual runs programs on token images.")

# Programs linked against the library depend on this package through its
# shlibs file. Written here: CPack's own would name the library twice, once
# for the virtual edition's file of the same SONAME. The ldconfig calls come
# from CPack.
file(WRITE ${PROJECT_BINARY_DIR}/package/shlibs
  "libkovrandapi ${PROJECT_VERSION_MAJOR} ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${kovrand_deb_version})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/shlibs)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkovrandapi-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${kovrand_deb_version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Development files of the kovrand token library
 The C headers kovrandapi.h and kovrandapi_status.h, the CMake package
 (find_package(kovrand), target kovrand::kovrandapi) and kovrand.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kovr)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# The tool carries the library inside; the rule that opens real tokens to
# the user comes with the library's package.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}")
set(CPACK_DEBIAN_TOOL_DESCRIPTION
  "Command-line tool for the kovrand security token
 kovr provisions and inspects tokens: initialisation, PINs, files and
 directories, keys and the token's cryptography, on real tokens or on
 virtual ones kept in image files.")

include(CPack)
