# cmake -DCHECK=<check_floors.cmake> -P floor_cases.cmake
# Each case builds a fixture src/ of empty rooms, writes one file with one
# include, and runs the check on it in a process of its own (the check ends
# its process when a floor breaks).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE)
set(rooms app commands shell realtime drives network cleaner system engine quarantine windows
          desktop logs notices context store french platform)

# case: <file in src/> <include> <expected: "passes" or a text the failure names>
set(cases
    "shell/tray.cpp|engine/scan_driver.h|passes"
    "engine/sandbox.cpp|engine/rule_scanner.h|passes"
    "store/history.cpp|french/figures.h|passes"
    "app/setup_app.cpp|commands/command_table.h|passes"
    "shell/tray.cpp|commands/command_table.h|src/shell/tray.cpp: #include \"commands/command_table.h\""
    "commands/command_table.cpp|app/setup_app.h|src/commands/command_table.cpp: #include \"app/setup_app.h\""
    "engine/sandbox.cpp|desktop/window.h|src/engine/sandbox.cpp: #include \"desktop/window.h\""
    "engine/sandbox.cpp|realtime/event_pump.h|src/engine/sandbox.cpp: #include \"realtime/event_pump.h\""
    "platform/files/files.cpp|french/figures.h|src/platform/files/files.cpp: #include \"french/figures.h\""
    "store/history.cpp|logs/startup_log.h|src/store/history.cpp: #include \"logs/startup_log.h\""
    "extra/thing.cpp|platform/files/files.h|src/extra/")

set(failures "")
foreach(line ${cases})
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE ${root}/src)
  foreach(room ${rooms})
    file(MAKE_DIRECTORY ${root}/src/${room})
  endforeach()
  file(WRITE ${root}/src/${file} "#include <string>\n#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHECK=${CHECK} -DSRC=${root}/src
                          -P ${CMAKE_CURRENT_LIST_DIR}/run_check.cmake
                  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake folds long messages: read them as one line.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  string(REGEX REPLACE "[ \n]+" " " expected "${expected}")
  if(expected STREQUAL "passes")
    if(NOT code EQUAL 0)
      list(APPEND failures "${file} -> ${header}: refused, should pass: ${output}")
    endif()
  elseif(code EQUAL 0)
    list(APPEND failures "${file} -> ${header}: passed, should be refused")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${file} -> ${header}: the failure does not name «${expected}»: ${output}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${root})
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
