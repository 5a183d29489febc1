# Fails when a label that some test declares matches no test: a label that
# does not hold would let `ctest -L <label>` pass having run nothing.
# cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -DLABELS="a;b" -P check_labels.cmake
set(empty "")
foreach(label IN LISTS LABELS)
  execute_process(COMMAND ${CTEST} -N -L "^${label}$"
                  WORKING_DIRECTORY ${BUILD_DIR}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  string(REGEX MATCH "Total Tests: ([0-9]+)" total "${listing}")
  if(NOT status EQUAL 0 OR NOT total OR CMAKE_MATCH_1 EQUAL 0)
    list(APPEND empty ${label})
  else()
    message(STATUS "${label}: ${CMAKE_MATCH_1} tests")
  endif()
endforeach()
if(empty)
  message(FATAL_ERROR "Labels that match no test: ${empty}")
endif()
