# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs what a learner's page (README.md, OUTPUT.md) shows and checks that it
# gives what the page says:
#
#   cmake -DREADME=page -DCASE=case -DMAIN_CPP=file -DPROGRAM=file
#         -DREPORT=file -DWORK_DIR=dir [-DUPDATE=ON] -P readme.cmake
#
# CASE is one of readme_parse.cmake's cases, where the pages' conventions
# are said:
#   build      the g++ line of "## Build and run", on a copy of main.cpp:
#              it builds without a word and prints the report (REPORT),
#              nothing else
#   section:SLUG  the transcripts of a section, "Try it" and "Exercises"
#              aside
#   try:SLUG, exercise:SLUG  the transcripts, steps and changes of a Try-it
#              or an exercise, in order
# Every case runs on a copy of main.cpp (MAIN_CPP), in a folder where
# ./build/stack-demo is the built program (PROGRAM). Each command must print
# exactly what its transcript shows, and one that prints nothing must also
# succeed; each step must succeed without a word; each change must apply
# exactly (patch, no fuzz), or the test fails naming the hunk.
#
# Each command runs in bash in WORK_DIR, from an empty environment but for
# PATH and HOME (WORK_DIR), with no standard input: what a reader's fresh
# terminal gives, whatever the suite itself runs under (a preloaded library,
# sanitizer options). It runs three times, with LANG unset, LANG=C and
# LANG=C.UTF-8, and must print the same each time. A case whose tools are
# missing, or cannot work here, is skipped with the reason ("readme:
# skipped: ...").
#
# With UPDATE, nothing is compared with the page: each command's output is
# kept as N.actual in WORK_DIR/steps, for update_docs.cmake, and the case
# fails only where a step fails, a change does not apply or the locales
# disagree.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var README CASE MAIN_CPP PROGRAM REPORT WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "readme.cmake needs -D${var}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")

function(skip reason)
  message(STATUS "readme: skipped: ${reason}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(steps_dir "${WORK_DIR}/steps")
set(dir "${WORK_DIR}/run")
file(MAKE_DIRECTORY "${steps_dir}" "${dir}")

# ---- The case's steps, read from README.md ----
# Each step is a file in steps_dir, as readme_steps makes them; for "build",
# N.command and N.expected for the g++ line, whose output is the report.
include("${CMAKE_CURRENT_LIST_DIR}/readme_parse.cmake")
if(CASE STREQUAL "build")
  # Also a README whose install line or test command is missing fails here.
  readme_user_commands("${README}")
  set(count 0)
  foreach(line IN LISTS README_BUILD_LINES)
    readme_restore(line)
    if(line MATCHES "^g\\+\\+ ")
      math(EXPR count "${count} + 1")
      file(WRITE "${steps_dir}/${count}.command" "${line}")
      file(COPY_FILE "${REPORT}" "${steps_dir}/${count}.expected")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${README} shows no g++ line under \"## Build and run\"")
  endif()
else()
  readme_steps(count "${README}" "${CASE}" "${steps_dir}")
endif()

# ---- The tools that the commands need ----
set(all_commands "")
foreach(step RANGE 1 ${count})
  foreach(kind command sh)
    if(EXISTS "${steps_dir}/${step}.${kind}")
      file(READ "${steps_dir}/${step}.${kind}" command)
      string(APPEND all_commands "${command}\n")
    endif()
  endforeach()
endforeach()
foreach(tool strace valgrind script gdb patch)
  if(all_commands MATCHES "(^|[ \n'|;(])${tool} ")
    find_program(tool_path ${tool} NO_CACHE)
    if(NOT tool_path)
      skip("${tool} is not installed")
      return()
    endif()
    set(probe "${tool_path}" -o /dev/null true)
    if(tool STREQUAL "valgrind")
      set(probe "${tool_path}" -q true)
    elseif(tool STREQUAL "script")
      set(probe "${tool_path}" -qc true /dev/null)
    elseif(tool STREQUAL "gdb")
      set(probe "${tool_path}" -q -batch -ex run true)
    elseif(tool STREQUAL "patch")
      set(probe "${tool_path}" --version)
    endif()
    execute_process(COMMAND ${probe} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors
                    INPUT_FILE /dev/null)
    if(NOT status EQUAL 0)
      string(STRIP "${errors}" errors)
      skip("${tool} cannot run here: ${errors}")
      return()
    endif()
  endif()
endforeach()
if(all_commands MATCHES "-fsanitize=address")
  file(WRITE "${WORK_DIR}/asan.cpp" "int main() { return 0; }\n")
  execute_process(COMMAND g++ -fsanitize=address asan.cpp -o asan WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    execute_process(COMMAND env -i ./asan WORKING_DIRECTORY "${WORK_DIR}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  endif()
  if(NOT status EQUAL 0)
    string(STRIP "${errors}" errors)
    skip("AddressSanitizer cannot build or run a program here: ${errors}")
    return()
  endif()
endif()

# ---- The steps, run ----
file(COPY_FILE "${MAIN_CPP}" "${dir}/main.cpp")
file(MAKE_DIRECTORY "${dir}/build")
file(CREATE_LINK "${PROGRAM}" "${dir}/build/stack-demo" SYMBOLIC)
set(environment env -i "PATH=$ENV{PATH}" "HOME=${WORK_DIR}")
set(locales unset C C.UTF-8)
set(failures "")
foreach(step RANGE 1 ${count})
  if(EXISTS "${steps_dir}/${step}.diff")
    readme_apply_diff(failure "${steps_dir}/${step}.diff" "${dir}")
    if(failure)
      message(FATAL_ERROR "${README}, ${CASE}: ${failure}")
    endif()
    continue()
  endif()
  if(EXISTS "${steps_dir}/${step}.sh")
    file(READ "${steps_dir}/${step}.sh" script)
    execute_process(COMMAND ${environment} LANG=C.UTF-8 bash -e -c "${script}"
                    WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null OUTPUT_VARIABLE output
                    ERROR_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
      message(FATAL_ERROR "This step failed (status ${status}):\n${script}${output}")
    endif()
    continue()
  endif()
  file(READ "${steps_dir}/${step}.command" command)
  set(expected "${steps_dir}/${step}.expected")
  foreach(locale IN LISTS locales)
    set(lang LANG=${locale})
    set(label "${lang}")
    if(locale STREQUAL "unset")
      set(lang "")
      set(label "LANG unset")
    endif()
    # Standard error joins standard output in the order they are written.
    set(actual "${steps_dir}/${step}.${locale}")
    execute_process(COMMAND ${environment} ${lang} bash -c "exec 2>&1\n${command}"
                    WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null
                    OUTPUT_FILE "${actual}" RESULT_VARIABLE status)
    if(UPDATE AND locale STREQUAL "unset")
      file(COPY_FILE "${actual}" "${steps_dir}/${step}.actual")
      set(expected "${actual}")
      set(shows "LANG unset prints")
    elseif(NOT UPDATE)
      cmake_path(GET README FILENAME shows)
      set(shows "${shows} shows")
    endif()
    compare_bytes(difference "${expected}" "${actual}")
    file(SIZE "${expected}" expected_size)
    if(NOT difference STREQUAL "")
      string(APPEND failures "\n$ ${command}\nwith ${label}, prints other than ${shows}: "
                             "${difference}")
      break()
    elseif(expected_size EQUAL 0 AND NOT status EQUAL 0)
      string(APPEND failures "\n$ ${command}\nwith ${label}, fails with status ${status}")
      break()
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${README}, ${CASE}:${failures}")
endif()
