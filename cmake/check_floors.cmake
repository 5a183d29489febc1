# The floors of the code (DESIGN §1), checked when the project is configured.
#
# One row per room of src/: the room, then the rooms its files may include.
# A room includes only rooms below it: app/ starts the process and sits on top,
# commands/ below it, then the shell's desktop services, then the features,
# then what every feature stands on, and platform/ at the ground. An entry
# "-room/header.h" refuses one header of an allowed room: a feature that scans
# or watches sends its events to an event sink, never to a window.
# talvo_check_floors(<src folder>) fails the configure, naming each include
# that breaks the table, and each room the table does not know.
set(talvo_ground "store context desktop logs notices french platform")
set(talvo_features "realtime drives network cleaner system engine quarantine")
set(TALVO_FLOORS
    "app: commands shell ${talvo_features} ${talvo_ground}"
    "commands: shell ${talvo_features} ${talvo_ground}"
    "shell: ${talvo_features} ${talvo_ground}"
    "realtime: engine quarantine ${talvo_ground} -desktop/window.h"
    "drives: engine quarantine ${talvo_ground} -desktop/window.h"
    "network: ${talvo_ground}"
    "cleaner: ${talvo_ground}"
    "system: ${talvo_ground}"
    "engine: quarantine ${talvo_ground} -desktop/window.h"
    "quarantine: ${talvo_ground}"
    "windows: store platform"
    "desktop: context store french platform"
    "logs: store french platform"
    "notices: store french platform"
    "context: french platform"
    "store: french platform"
    "french: platform"
    "platform:")

# Appends to the list named `out` "<file>: <include line>" for each include of
# the room's files that names another room of src/ that `allowed` does not
# hold, or a header that `refused` holds.
function(talvo_check_room src room rooms allowed refused out)
  file(GLOB_RECURSE files ${src}/${room}/*.h ${src}/${room}/*.cpp)
  set(lines ${${out}})
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    file(RELATIVE_PATH shown ${src} ${file})
    foreach(include ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${include}")
      string(REGEX REPLACE "/.*$" "" target "${header}")
      if(NOT target IN_LIST rooms OR target STREQUAL room)
        if(NOT header IN_LIST refused)
          continue()
        endif()
      elseif(target IN_LIST allowed AND NOT header IN_LIST refused)
        continue()
      endif()
      string(STRIP "${include}" include)
      list(APPEND lines "src/${shown}: ${include}")
    endforeach()
  endforeach()
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

function(talvo_check_floors src)
  set(known "")
  foreach(row ${TALVO_FLOORS})
    string(REGEX REPLACE ":.*$" "" room "${row}")
    list(APPEND known ${room})
  endforeach()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
  set(unknown "")
  foreach(entry ${entries})
    if(IS_DIRECTORY ${src}/${entry} AND NOT entry IN_LIST known)
      list(APPEND unknown "src/${entry}/")
    endif()
  endforeach()
  set(broken "")
  foreach(row ${TALVO_FLOORS})
    string(REGEX REPLACE ":.*$" "" room "${row}")
    string(REGEX REPLACE "^[^:]*:" "" below "${row}")
    separate_arguments(below UNIX_COMMAND "${below}")
    set(allowed "")
    set(refused "")
    foreach(item ${below})
      if(item MATCHES "^-(.*)$")
        list(APPEND refused ${CMAKE_MATCH_1})
      else()
        list(APPEND allowed ${item})
      endif()
    endforeach()
    talvo_check_room(${src} ${room} "${known}" "${allowed}" "${refused}" broken)
  endforeach()
  set(report "")
  if(unknown)
    list(JOIN unknown " " rooms)
    string(APPEND report "These rooms have no row in the floor table of "
                         "cmake/check_floors.cmake: ${rooms}\n")
  endif()
  if(broken)
    list(JOIN broken "\n  " lines)
    string(APPEND report "These includes reach a room on the same floor or above, or a "
                         "header their room may not use (cmake/check_floors.cmake):\n  ${lines}\n")
  endif()
  if(report)
    message(FATAL_ERROR "The floors of DESIGN §1 do not hold.\n${report}")
  endif()
endfunction()
