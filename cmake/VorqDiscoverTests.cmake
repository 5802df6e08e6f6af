# Script mode: lists the cases of one test executable and writes a ctest file with one entry a
# case, so that a failure names its case and one case can be run alone (ctest -R).
#   -D SETTINGS=<file>  sets KIND (GTEST or QT), NAME, EXECUTABLE, ENVIRONMENT, TIMEOUT, SERIAL
#                       (a regex of the cases that run alone, or empty), OUTPUT
# It runs after every link of the executable.
include(${SETTINGS})

if(KIND STREQUAL "QT")
  set(list_args -functions)
else()
  set(list_args --gtest_list_tests)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          "${EXECUTABLE}" ${list_args}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NAME}: listing its cases failed (${result}):\n${output}\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(cases "")
set(suite "")
foreach(line IN LISTS lines)
  if(KIND STREQUAL "QT")
    # "name()" a line; the set-up and clean-up functions run with every case anyway.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
      list(APPEND cases "${CMAKE_MATCH_1}")
    endif()
  else()
    # "Suite." then "  Case" lines; a "  # GetParam() = ..." tail is a comment.
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)$")
      list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(NOT cases)
  message(FATAL_ERROR "${NAME}: no test cases listed:\n${output}")
endif()

if(KIND STREQUAL "QT")
  # The set-up and clean-up functions count as two passes; a case with a passing row is no skip.
  set(skip_pattern "Totals: [0-2] passed, 0 failed, [1-9][0-9]* skipped")
else()
  set(skip_pattern "\\[  SKIPPED \\] 1 test")
endif()

set(content "")
foreach(case IN LISTS cases)
  if(KIND STREQUAL "QT")
    set(case_arg "${case}")
  else()
    set(case_arg "--gtest_filter=${case}")
  endif()
  set(serial "")
  if(NOT SERIAL STREQUAL "" AND case MATCHES "${SERIAL}")
    set(serial " RUN_SERIAL TRUE")
  endif()
  string(APPEND content
    "add_test([==[${NAME}.${case}]==] [==[${EXECUTABLE}]==] [==[${case_arg}]==])\n"
    "set_tests_properties([==[${NAME}.${case}]==] PROPERTIES"
    " ENVIRONMENT [==[${ENVIRONMENT}]==] TIMEOUT ${TIMEOUT}${serial}"
    " SKIP_REGULAR_EXPRESSION [==[${skip_pattern}]==] LABELS [==[${NAME}]==])\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
