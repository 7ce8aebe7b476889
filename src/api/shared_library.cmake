# SPDX-License-Identifier: BSD-2-Clause
# The shared library that applications load, made of the same objects as
# kovrand_core: KOVRANDAPI.dll (exports by kovrandapi.def) on Windows,
# libkovrandapi.so.1 (exports by exports.map and visibility) on Linux.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/version_resource.cmake)

set(KOVRAND_API_DIR ${CMAKE_CURRENT_LIST_DIR})

# The exported names as the public header declares them; the export tests
# compare the built library with this list.
file(READ ${PROJECT_SOURCE_DIR}/include/kovrandapi.h KOVRAND_HEADER_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/kovrandapi.h)
string(REGEX MATCHALL "KOVR_API[^;(]*KOVR_CALL[ \t\r\n]+[A-Za-z0-9_]+[ \t\r\n]*\\("
       KOVRAND_DECLARATIONS "${KOVRAND_HEADER_TEXT}")
set(names)
foreach(declaration ${KOVRAND_DECLARATIONS})
  string(REGEX REPLACE ".*KOVR_CALL[ \t\r\n]+([A-Za-z0-9_]+).*" "\\1" name "${declaration}")
  list(APPEND names ${name})
endforeach()
set(KOVRAND_EXPORT_NAMES ${names} CACHE INTERNAL "functions of kovrandapi.h")

add_library(kovrandapi SHARED ${KOVRAND_ROOM_OBJECTS})
target_include_directories(kovrandapi PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

if(WIN32)
  # The 32-bit exports bind each plain name to its decorated stdcall symbol;
  # 64-bit Windows has one calling convention and no decoration.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${KOVRAND_API_DIR}/kovrandapi.def def_text)
    string(REGEX REPLACE " = [A-Za-z0-9_]+@[0-9]+" "" def_text "${def_text}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kovrandapi64.def "${def_text}")
    set(KOVRAND_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/kovrandapi64.def)
  else()
    set(KOVRAND_DEF_FILE ${KOVRAND_API_DIR}/kovrandapi.def)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOVRAND_API_DIR}/kovrandapi.def)
  set(KOVRAND_DEF_FILE ${KOVRAND_DEF_FILE} CACHE INTERNAL "export list of the DLL")
  target_sources(kovrandapi PRIVATE ${KOVRAND_DEF_FILE})
  target_link_libraries(kovrandapi PRIVATE setupapi hid)
  set_target_properties(kovrandapi PROPERTIES
    OUTPUT_NAME KOVRANDAPI
    PREFIX ""
    IMPORT_PREFIX ""
    IMPORT_SUFFIX ".lib")
  kovrand_add_version_resource(kovrandapi KOVRANDAPI.dll "kovrand token library")

  # The import library, and the .def it is made from, beside the DLL. The
  # .def lists the symbols that callers compiled with kovrandapi.h ask for:
  # on 32-bit Windows the decorated stdcall names, each importing the plain
  # name the DLL exports; on 64-bit the plain names.
  file(READ ${KOVRAND_DEF_FILE} import_text)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(dlltool_options -m i386:x86-64)
  else()
    string(REGEX REPLACE "[A-Za-z0-9_]+ = ([A-Za-z0-9_]+@[0-9]+)" "\\1" import_text "${import_text}")
    set(dlltool_options -m i386 -k)
  endif()
  string(REGEX REPLACE "^.*EXPORTS" "EXPORTS" import_text "${import_text}")
  string(JOIN " " dlltool_use llvm-dlltool ${dlltool_options} -d KOVRANDAPI.def -l KOVRANDAPI.lib)
  set(import_def ${CMAKE_CURRENT_BINARY_DIR}/KOVRANDAPI.def)
  file(WRITE ${import_def}
    "; The functions of KOVRANDAPI.dll (kovrandapi.h) as callers' objects name them.\n"
    "; An import library for any linker: ${dlltool_use}\n"
    "LIBRARY KOVRANDAPI.dll\n${import_text}")
  # llvm-dlltool writes the short import format of the system's own
  # libraries, which the Microsoft linker and lld-link accept with /SAFESEH
  # (they refuse GNU dlltool's objects there) and GNU ld reads as well.
  find_program(KOVRAND_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18
    llvm-dlltool-17 llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
  if(KOVRAND_LLVM_DLLTOOL)
    add_custom_command(TARGET kovrandapi POST_BUILD
      COMMAND ${KOVRAND_LLVM_DLLTOOL} ${dlltool_options} -d ${import_def}
        -D $<TARGET_FILE_NAME:kovrandapi> -l $<TARGET_LINKER_FILE:kovrandapi>
      VERBATIM)
  else()
    message(WARNING "llvm-dlltool not found (Debian: llvm): KOVRANDAPI.lib serves GNU ld only")
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_custom_command(TARGET kovrandapi POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${import_def}
          --dllname $<TARGET_FILE_NAME:kovrandapi> --output-lib $<TARGET_LINKER_FILE:kovrandapi>
        VERBATIM)
    endif()
  endif()
  install(FILES ${import_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(TARGETS kovrandapi EXPORT kovrandTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  target_link_options(kovrandapi PRIVATE
    -Wl,--version-script=${KOVRAND_API_DIR}/exports.map
    $<$<BOOL:${KOVRAND_LINK_NO_UNDEFINED}>:-Wl,--no-undefined>)
  set_target_properties(kovrandapi PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${KOVRAND_API_DIR}/exports.map)
  install(TARGETS kovrandapi EXPORT kovrandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/kovrandapi.h ${PROJECT_SOURCE_DIR}/include/kovrandapi_status.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
