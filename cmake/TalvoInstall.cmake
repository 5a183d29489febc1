# `cmake --install <build> [--prefix <folder>]`: the program, its entry in the
# application menu and its icons in the hicolor theme.

include(GNUInstallDirs)

set(TALVO_ICON_SIZES 48 128 256)
set(talvo_icon_folder ${PROJECT_BINARY_DIR}/icons)
set(talvo_icon_files)
foreach(size ${TALVO_ICON_SIZES})
  list(APPEND talvo_icon_files ${talvo_icon_folder}/${size}x${size}/apps/talvo.png)
endforeach()
add_custom_command(
  OUTPUT ${talvo_icon_files}
  COMMAND talvo_icon_writer ${talvo_icon_folder} ${TALVO_ICON_SIZES}
  DEPENDS talvo_icon_writer
  COMMENT "Drawing the program's icons"
  VERBATIM)
add_custom_target(talvo_icons ALL DEPENDS ${talvo_icon_files})

install(TARGETS talvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${talvo_icon_folder}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/dist/public/favicon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME talvo.svg)

# The entry names the installed program by its full path, known only when
# installing (--prefix may change it). It is written to the build folder
# first and installed from there, so that install_manifest.txt lists it.
install(CODE "
  set(TALVO_ENTRY_STAGING \"${PROJECT_BINARY_DIR}/installed-entry\")
  set(TALVO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TALVO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(TALVO_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/talvo.desktop.in\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/TalvoDesktopEntry.cmake\")
")
