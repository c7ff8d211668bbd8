# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs one case of cases.cmake: makes its answer in WORK, runs check.cmake
# on it (with RUN_SECONDS 3, and TEMP, or WORK/temp, as the temporary folder,
# where it must make its own folder alone; AFTER_ANOTHER_COPY, once from a
# copy of the course first), and fails unless the check's status and
# words are the case's. A passing model answer's output must also be the console
# block of the exercise's README.md (statement.py, with PYTHON).
#   cmake -DNAME=case -DWORK=dir [-DTEMP=dir] [-DPYTHON=python3] -P check_case.cmake
cmake_minimum_required(VERSION 3.25...4.3)
set(course "${CMAKE_CURRENT_LIST_DIR}")

function(check_case name exercise verdict words)
  if(name STREQUAL NAME)
    cmake_parse_arguments(PARSE_ARGV 4 arg "AFTER_ANOTHER_COPY" "NEEDS" "REPLACE;OPTIONS")
    foreach(var exercise verdict words arg_NEEDS arg_REPLACE arg_OPTIONS arg_AFTER_ANOTHER_COPY)
      set(case_${var} "${${var}}" PARENT_SCOPE)
    endforeach()
    set(found TRUE PARENT_SCOPE)
  endif()
endfunction()
include("${course}/cases.cmake")
if(NOT found)
  message(FATAL_ERROR "cases.cmake has no case ${NAME}")
endif()

# ---- The answer ----
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(answer "${WORK}/${NAME}.cpp")
set(model "${course}/exercises/${case_exercise}/answer.cpp")
set(line 1)
if(EXISTS "${model}")
  file(READ "${model}" text)
  if(case_arg_REPLACE)
    list(GET case_arg_REPLACE 0 from)
    list(GET case_arg_REPLACE 1 to)
    string(FIND "${text}" "${from}" offset)
    if(offset EQUAL -1)
      message(FATAL_ERROR "${model} does not hold \"${from}\", which case ${NAME} replaces")
    endif()
    string(SUBSTRING "${text}" 0 ${offset} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines line)
    math(EXPR line "${line} + 1")
    # A replacement that starts with a line feed changes the line below.
    if(to MATCHES "^\n" OR from MATCHES "^\n")
      math(EXPR line "${line} + 1")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
  endif()
  file(WRITE "${answer}" "${text}")
endif()

# ---- The check ----
# The check's own folder is under the temporary folder that the environment
# names: TEMP, or WORK/temp.
if(NOT TEMP)
  set(TEMP "${WORK}/temp")
endif()
file(MAKE_DIRECTORY "${TEMP}")
if(case_arg_AFTER_ANOTHER_COPY)
  # The same check run first from another copy of the course, as a student's
  # second unpacked copy runs it, sharing the temporary folder.
  file(COPY "${course}" DESTINATION "${WORK}/copy")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${TEMP}" "TEMP=${TEMP}"
      "${CMAKE_COMMAND}" "-DEXERCISE=${case_exercise}" "-DANSWER=${NAME}.cpp"
      -DRUN_SECONDS=3 -P "${WORK}/copy/course/check.cmake"
    WORKING_DIRECTORY "${WORK}" OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${TEMP}" "TEMP=${TEMP}"
    "${CMAKE_COMMAND}" "-DEXERCISE=${case_exercise}" "-DANSWER=${NAME}.cpp"
    -DRUN_SECONDS=3 ${case_arg_OPTIONS} -P "${course}/check.cmake"
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said
  TIMEOUT 300)
file(WRITE "${WORK}/said.txt" "${said}")
message(NOTICE "The check says (status ${status}):\n${said}")

file(GLOB written RELATIVE "${TEMP}" "${TEMP}/*/*")
if(EXISTS "${model}" AND NOT written MATCHES "^stack_demo_check_[A-Za-z0-9_]*/${case_exercise}$")
  message(FATAL_ERROR "The check wrote in ${TEMP}: \"${written}\", where it should have made "
    "a folder stack_demo_check_USER/${case_exercise} alone")
endif()

if(case_arg_NEEDS)
  string(REGEX MATCH "Built with [^\n]*" built "${said}")
  if(NOT built MATCHES "${case_arg_NEEDS}")
    message(NOTICE "skipped: this case needs ${case_arg_NEEDS}, which the check here lacks")
    return()
  endif()
endif()

string(REPLACE "@FILE@" "${NAME}[.]cpp" words "${case_words}")
while(words MATCHES "@LINE[+]([0-9]+)@")
  math(EXPR below "${line} + ${CMAKE_MATCH_1}")
  string(REPLACE "@LINE+${CMAKE_MATCH_1}@" "${below}" words "${words}")
endwhile()
string(REPLACE "@LINE@" "${line}" words "${words}")
if(case_verdict STREQUAL "PASS" AND NOT status EQUAL 0)
  message(FATAL_ERROR "The check fails a case that does what the exercise asks (status ${status})")
elseif(case_verdict STREQUAL "FAIL" AND (status EQUAL 0 OR NOT status MATCHES "^[0-9]+$"))
  message(FATAL_ERROR "The check passes a wrong answer, or did not end (status ${status})")
endif()
if(NOT said MATCHES "${words}")
  message(FATAL_ERROR "The check does not say what case ${NAME} expects:\n  ${words}")
endif()

if(case_verdict STREQUAL "PASS")
  if(NOT PYTHON)
    message(NOTICE "Its statement's console block is not compared: ${PYTHON_MISSING}")
  else()
    execute_process(COMMAND "${PYTHON}" -B "${course}/statement.py"
        "${course}/exercises/${case_exercise}/README.md" "${WORK}/said.txt"
      RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The statement does not show the check's output (statement.py: status ${status})")
    endif()
  endif()
endif()
