# The floors of the code (DESIGN §1), checked when the project is configured.
# The shell starts the features and sits above them, so no folder below it
# includes shell/; the features that scan and watch send their events to an
# event sink or the application, never to a window of their own.
# talvo_check_floors(<src folder>) fails the configure, naming each include
# that breaks a floor.
set(TALVO_BELOW_SHELL realtime drives network cleaner system engine quarantine store context
                      desktop platform windows logs notices)
set(TALVO_WITHOUT_WINDOW realtime drives engine)

# Appends to `found` "<file>: <include line>" for each include of the folder's
# files that names `header` (a regular expression).
function(talvo_find_includes src folder header found)
  file(GLOB_RECURSE files ${src}/${folder}/*.h ${src}/${folder}/*.cpp)
  set(lines ${${found}})
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${header}")
    file(RELATIVE_PATH shown ${src} ${file})
    foreach(include ${includes})
      string(STRIP "${include}" include)
      list(APPEND lines "src/${shown}: ${include}")
    endforeach()
  endforeach()
  set(${found} ${lines} PARENT_SCOPE)
endfunction()

function(talvo_check_floors src)
  set(into_shell "")
  foreach(folder ${TALVO_BELOW_SHELL})
    talvo_find_includes(${src} ${folder} "shell/" into_shell)
  endforeach()
  set(into_window "")
  foreach(folder ${TALVO_WITHOUT_WINDOW})
    talvo_find_includes(${src} ${folder} "desktop/window\\.h" into_window)
  endforeach()
  set(report "")
  if(into_shell)
    list(JOIN into_shell "\n  " lines)
    string(APPEND report "A folder below the shell includes shell/ (its logs and notices are "
                         "in logs/ and notices/):\n  ${lines}\n")
  endif()
  if(into_window)
    list(JOIN into_window "\n  " lines)
    string(APPEND report "realtime/, drives/ and engine/ do not include desktop/window.h (take "
                         "a desktop::EventSink or the application):\n  ${lines}\n")
  endif()
  if(report)
    message(FATAL_ERROR "The floors of DESIGN §1 do not hold.\n${report}")
  endif()
endfunction()
