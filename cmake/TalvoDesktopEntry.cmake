# Run by `cmake --install`: writes the application menu's entry for the
# program installed under CMAKE_INSTALL_PREFIX to TALVO_ENTRY_STAGING, then
# installs it.

# The program's path as one word of an Exec value: in double quotes when it
# holds a blank or a reserved character (" ` $ \ escaped inside), % as %%,
# then the file's own escapes for backslashes.
function(talvo_exec_word path out)
  set(word "${path}")
  # A list cannot hold ";": it is looked for on its own.
  set(reserved " ;\t;\n;\";';\\;>;<;~;|;&;$;*;?;#;(;);`")
  string(FIND "${word}" "\;" at)
  set(quoted FALSE)
  if(NOT at EQUAL -1)
    set(quoted TRUE)
  endif()
  foreach(character IN LISTS reserved)
    string(FIND "${word}" "${character}" at)
    if(NOT at EQUAL -1)
      set(quoted TRUE)
    endif()
  endforeach()
  if(quoted)
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "\"" "\\\"" word "${word}")
    string(REPLACE "`" "\\`" word "${word}")
    string(REPLACE "$" "\\$" word "${word}")
    set(word "\"${word}\"")
  endif()
  string(REPLACE "%" "%%" word "${word}")
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\n" "\\n" word "${word}")
  string(REPLACE "\t" "\\t" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${TALVO_BINDIR}")
  set(program "${TALVO_BINDIR}/talvo")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TALVO_BINDIR}/talvo")
endif()
talvo_exec_word("${program}" TALVO_EXEC)
# file(INSTALL) adds DESTDIR itself and records the file in the manifest.
if(IS_ABSOLUTE "${TALVO_DATADIR}")
  set(entry_folder "${TALVO_DATADIR}/applications")
else()
  set(entry_folder "${CMAKE_INSTALL_PREFIX}/${TALVO_DATADIR}/applications")
endif()
configure_file("${TALVO_ENTRY_TEMPLATE}" "${TALVO_ENTRY_STAGING}/talvo.desktop" @ONLY)
file(INSTALL DESTINATION "${entry_folder}" TYPE FILE FILES "${TALVO_ENTRY_STAGING}/talvo.desktop")
