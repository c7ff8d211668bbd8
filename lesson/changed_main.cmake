# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# main.cpp as a README Try-it or exercise changes it, for that change's page:
#
#   cmake -DREADME=README.md -DCASE=try:SLUG|exercise:SLUG -DDIFFS=n
#         -DMAIN_CPP=main.cpp -DOUTPUT=dir/main.cpp [-DSTRICT=ON] -P changed_main.cmake
#
# The case's first DIFFS changes, applied to a copy of MAIN_CPP in order, as
# the test suite applies them (readme_apply); the result is written
# whole to OUTPUT, or nothing is. Where a change does not apply (main.cpp
# itself was changed), it says so in one line and succeeds, so that the
# build goes on without that page; with -DSTRICT=ON it fails.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/readme_rebase.cmake")

foreach(setting README CASE DIFFS MAIN_CPP OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "changed_main.cmake needs -D${setting}=...")
  endif()
endforeach()
set(work "${OUTPUT}.work")
file(REMOVE_RECURSE "${work}")
readme_steps(count "${README}" "${CASE}" "${work}/steps")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
get_filename_component(page_name "${folder}" NAME)
macro(not_made cause)
  file(REMOVE "${OUTPUT}")
  file(REMOVE_RECURSE "${work}")
  if(STRICT)
    message(FATAL_ERROR "${cause}")
  endif()
  string(REGEX REPLACE "\n.*" "" first_line "${cause}")
  message(NOTICE "${page_name}.html not made: ${first_line}")
  return()
endmacro()
file(MAKE_DIRECTORY "${work}/copy")
file(COPY_FILE "${MAIN_CPP}" "${work}/copy/main.cpp")
set(applied 0)
foreach(step RANGE 1 ${count})
  if(applied EQUAL DIFFS)
    break()
  endif()
  if(EXISTS "${work}/steps/${step}.diff")
    math(EXPR applied "${applied} + 1")
    readme_apply(failure "${work}/steps/${step}.diff" "${work}/copy")
    if(failure)
      not_made("${README}, ${CASE}: change ${applied} does not apply: ${failure}")
    endif()
  endif()
endforeach()
if(NOT applied EQUAL DIFFS)
  not_made("${README}, ${CASE} shows ${applied} changes of main.cpp, not ${DIFFS}")
endif()
file(RENAME "${work}/copy/main.cpp" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
