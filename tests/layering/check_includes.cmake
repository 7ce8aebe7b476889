# SPDX-License-Identifier: BSD-2-Clause
# cmake -DKOVRAND_ROOT=<source tree> [-DKOVRAND_PLANT=<tree>] -P check_includes.cmake
# Reads the rooms and their allowed uses from src/layers.txt and every
# '#include "room/..."' line of src/, emulator/, editions/ and tools/; fails
# naming each line whose room may not use the room it includes, each include
# of a folder that is no room, and a docs/architecture.md that does not show
# the table. A use written as a header (api/tool_access.h) is a door: the
# room may include that header of the other room and no other. KOVRAND_PLANT
# adds a tree laid out like the source tree (the tests that the check
# catches an edge and a way round a door).
cmake_minimum_required(VERSION 3.20)
set(table_file ${KOVRAND_ROOT}/src/layers.txt)
file(STRINGS ${table_file} rows REGEX "^[a-z_]+:")
set(rooms)
foreach(row ${rows})
  string(REGEX MATCH "^([a-z_]+):(.*)$" ignored "${row}")
  list(APPEND rooms ${CMAKE_MATCH_1})
  set(room ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "[a-z_]+(/[a-z_]+\\.h)?" uses "${CMAKE_MATCH_2}")
  set(uses_${room})
  set(doors_${room})
  foreach(use ${uses})
    if(use MATCHES "/")
      list(APPEND doors_${room} ${use})
    else()
      list(APPEND uses_${room} ${use})
    endif()
  endforeach()
endforeach()

set(faults)
set(edges 0)
set(trees ${KOVRAND_ROOT})
if(KOVRAND_PLANT)
  list(APPEND trees ${KOVRAND_PLANT})
endif()
foreach(tree ${trees})
  file(GLOB_RECURSE files RELATIVE ${tree}
    ${tree}/src/*.h ${tree}/src/*.cpp ${tree}/emulator/*.h ${tree}/emulator/*.cpp
    ${tree}/editions/*.h ${tree}/editions/*.cpp ${tree}/editions/*.c
    ${tree}/tools/*.h ${tree}/tools/*.cpp)
  foreach(file ${files})
    # The room of a file: src/<room>/..., or the top folder beside src/.
    if(file MATCHES "^src/([^/]+)/")
      set(room ${CMAKE_MATCH_1})
    elseif(file MATCHES "^([^/]+)/")
      set(room ${CMAKE_MATCH_1})
    endif()
    if(NOT room IN_LIST rooms)
      list(APPEND faults "${file}: its folder ${room} is no room of src/layers.txt")
      continue()
    endif()
    file(STRINGS ${tree}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX MATCH "\"([^\"]+)\"" ignored "${line}")
      set(header ${CMAKE_MATCH_1})
      # A name without a folder is a file beside the includer or a public
      # header of include/.
      if(NOT header MATCHES "/")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" used "${header}")
      if(NOT used IN_LIST rooms)
        list(APPEND faults "${file}: includes \"${header}\", outside every room")
      elseif(NOT used STREQUAL room)
        math(EXPR edges "${edges} + 1")
        if(header IN_LIST doors_${room})
        elseif(NOT used IN_LIST uses_${room} AND "${doors_${room}}" MATCHES "(^|;)${used}/")
          list(APPEND faults "${file}: ${room} may use ${used} only through its door (\"${header}\")")
        elseif(NOT used IN_LIST uses_${room})
          list(APPEND faults "${file}: ${room} may not use ${used} (\"${header}\")")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# The drawing in the architecture page is the table itself.
file(STRINGS ${table_file} drawing REGEX "^[a-z_]+:")
string(JOIN "\n" drawing ${drawing})
file(READ ${KOVRAND_ROOT}/docs/architecture.md page)
string(FIND "${page}" "${drawing}" at)
if(at EQUAL -1)
  list(APPEND faults "docs/architecture.md: does not show the rows of src/layers.txt as they are")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "include lines against src/layers.txt:\n  ${text}")
endif()
message(STATUS "${edges} include lines between rooms, each an edge of src/layers.txt")
