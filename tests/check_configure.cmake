# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Configures the project afresh where the C++ runtime cannot be linked in
# (tests/without-static-runtime.sh around the build's compiler) and checks
# that an option the user set is honoured or stops configure, while one left
# at its default falls back and the summary line says so:
#
#   cmake -DSOURCE_DIR=dir -DCOMPILER=c++ -DWORK_DIR=dir -P check_configure.cmake
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var SOURCE_DIR COMPILER WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_configure.cmake needs -D${var}=...")
  endif()
endforeach()

# NAME|STATUS|what configure says, a regular expression without ";"|OPTIONS
set(cases
  "explicit|failure|STACK_DEMO_STATIC_RUNTIME is ON, but this toolchain lacks the static C\\+\\+ runtime|-DSTACK_DEMO_STATIC_RUNTIME=ON"
  "default|success|stack-demo linkage: shared. gc-sections --|"
  "lesson_off|success|Lesson page: left out: STACK_DEMO_LESSON_PAGE is OFF|-DSTACK_DEMO_LESSON_PAGE=OFF")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case name status regex)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "REAL_CXX=${COMPILER}"
      "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -DBUILD_TESTING=OFF
      "-DCMAKE_CXX_COMPILER=${SOURCE_DIR}/tests/without-static-runtime.sh" ${case}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(got success)
  else()
    set(got failure)
  endif()
  # CMake wraps its messages: blanks and line ends count as one blank.
  string(REGEX REPLACE "[ \n]+" " " text "${output}")
  if(NOT got STREQUAL status OR NOT text MATCHES "${regex}")
    string(APPEND failures "${name}: expected ${status} with \"${regex}\", got ${got}:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
