# Helpers shared by every folder's CMakeLists.txt.

set(TALVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wformat=2
                   -Wimplicit-fallthrough -Wnon-virtual-dtor)

function(talvo_warnings target)
  target_compile_options(${target} PRIVATE ${TALVO_WARNINGS})
  if(TALVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiled headers. The heavy headers (nlohmann/json, fmt, GoogleTest) and
# the standard ones nearly every file uses are parsed once per build, by one
# holder target per set, and every library or test program reuses that
# holder's result. A holder is built with the same flags as its users; GCC
# says "-Winvalid-pch" (an error with TALVO_WERROR) when they drift apart.
set(TALVO_LIBRARY_HEADERS
    <algorithm> <atomic> <chrono> <cstdint> <expected> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <span> <string> <string_view> <thread> <utility> <vector>
    <fmt/format.h> <nlohmann/json.hpp>)
set(TALVO_TEST_HEADERS ${TALVO_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# talvo_precompiled_set(<name> HEADERS header... [DEPENDS target...])
# The holder target of one set of precompiled headers; DEPENDS gives it the
# compile definitions and options of the targets that reuse it.
function(talvo_precompiled_set name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPENDS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/precompiled/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled headers of this target matter.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  talvo_warnings(${name})
endfunction()

# Reuses a precompiled set when the project made one (the top CMakeLists.txt).
function(talvo_reuse_headers target set)
  if(TARGET ${set})
    target_precompile_headers(${target} REUSE_FROM ${set})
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
  talvo_reuse_headers(${name} talvo_library_headers)
endfunction()

# The environment of tests labelled gui: the sanitizer build's leak check stays
# off where GTK and WebKit run, as they keep allocations for the whole process.
# Tests added with add_test take it as their ENVIRONMENT_MODIFICATION property.
set(TALVO_GUI_TEST_ENVIRONMENT "ASAN_OPTIONS=string_append::detect_leaks=0")

# How the browser and real-program tests share the machine: one processor
# each, and one slot of the "gui" resource that the test command hands ctest
# (scripts/test.sh: half its jobs), so that they start first (their COST)
# while the unit tests run beside them. Their waits stretch when the machine
# is busy (tests/kit/eventually.h, the browser kit).
set(TALVO_GUI_TEST_SHARING PROCESSORS 1 RESOURCE_GROUPS gui:1)

# talvo_gui_test_time(<test> <file> <case pattern> <seconds>): the time of
# a browser or real-program suite, from its cases in <file> (the lines that
# match <case pattern>): <seconds> for its start and for each case, twice
# what the slowest case took on a busy machine (8 processors at load 50).
# The suite's own waits end a stuck step with its message long before; the
# TIMEOUT only ends a suite stuck outside them. COST starts the longest ones
# first, so that none is left running alone at the end of the run.
function(talvo_gui_test_time test file pattern seconds)
  file(STRINGS ${file} cases REGEX "${pattern}")
  list(LENGTH cases count)
  math(EXPR limit "${seconds} * (${count} + 1)")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${limit} COST ${limit})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# talvo_test(<name> SOURCES file... LABELS label... [DEPENDS target...]
#            [WRAPPER command...])
# One GoogleTest program whose cases ctest discovers one by one. A WRAPPER
# (dbus-run-session --) runs the listing and every case inside it. An unshare
# wrapper goes through tests/kit/in_namespaces.sh, so that a machine that may
# not make the namespaces skips the cases with the reason.
function(talvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LABELS;DEPENDS;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} talvo_test_kit GTest::gmock GTest::gtest_main)
  talvo_warnings(${name})
  if(ARG_WRAPPER)
    list(GET ARG_WRAPPER 0 wrapper_program)
    get_filename_component(wrapper_name "${wrapper_program}" NAME)
    if(wrapper_name STREQUAL "unshare")
      list(REMOVE_AT ARG_WRAPPER 0)
      set(ARG_WRAPPER sh ${PROJECT_SOURCE_DIR}/tests/kit/in_namespaces.sh ${ARG_WRAPPER} --)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_WRAPPER}")
  endif()
  talvo_reuse_headers(${name} talvo_test_headers)
  set(properties "")
  if("gui" IN_LIST ARG_LABELS)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${TALVO_GUI_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} TEST_LIST ${name}_cases PROPERTIES ${properties}
                       DISCOVERY_TIMEOUT 60)
  # Labels go on after discovery: gtest_discover_tests would split a list of
  # them into separate property names, and only the first would hold.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(CONFIGURE OUTPUT ${labels_script} CONTENT
       "if(${name}_cases)\n  set_tests_properties(\${${name}_cases} PROPERTIES LABELS \"@ARG_LABELS@\")\nendif()\n"
       @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
  talvo_declare_labels(${ARG_LABELS})
endfunction()

# Every label some test declares, for the check that each one matches tests
# (cmake/check_labels.cmake).
function(talvo_declare_labels)
  set_property(GLOBAL APPEND PROPERTY TALVO_DECLARED_LABELS ${ARGN})
endfunction()

# talvo_test_labels(<test> label...): the labels of a test added with add_test.
function(talvo_test_labels test)
  set_tests_properties(${test} PROPERTIES LABELS "${ARGN}")
  talvo_declare_labels(${ARGN})
endfunction()
