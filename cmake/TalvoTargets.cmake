# Helpers shared by every folder's CMakeLists.txt.

set(TALVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wformat=2
                   -Wimplicit-fallthrough -Wnon-virtual-dtor)

function(talvo_warnings target)
  target_compile_options(${target} PRIVATE ${TALVO_WARNINGS})
  if(TALVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# talvo_library(<name> [EXCLUDE file...] [DEPENDS target...])
# A static library of every .cpp file in the calling folder.
function(talvo_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  talvo_warnings(${name})
endfunction()

# talvo_test(<name> SOURCES file... LABELS label... [DEPENDS target...]
#            [WRAPPER command...])
# One GoogleTest program whose cases ctest discovers one by one. A WRAPPER
# (dbus-run-session --) runs the listing and every case inside it.
function(talvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LABELS;DEPENDS;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} talvo_test_kit GTest::gmock GTest::gtest_main)
  talvo_warnings(${name})
  if(ARG_WRAPPER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_WRAPPER}")
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
