# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs what README.md shows and checks that it gives what README.md says:
#
#   cmake -DREADME=file -DCASE=case -DMAIN_CPP=file -DPROGRAM=file
#         -DREPORT=file -DWORK_DIR=dir -P readme.cmake
#
# CASE is one of
#   build      the one-line g++ command of "## Build and run", on a copy of
#              main.cpp: it builds without a word and prints the report
#              (REPORT), nothing else
#   section:SLUG  every ```console block of the "## " section whose heading
#              gives SLUG (lower case, each run of other characters than
#              letters and digits one "_"), "Try it" aside
#   try:SLUG   the blocks of the "### " part of "## Try it" whose heading
#              gives SLUG, in order
# Every case runs on a copy of main.cpp (MAIN_CPP), in a folder where
# ./build/stack-demo is the built program (PROGRAM).
# A ```console block is a transcript: a line starting "$ " is a command, and
# the lines after it up to the next command or the block's end are exactly
# what it prints, standard output and standard error as one terminal shows
# them. A command that prints nothing must also succeed. A ```sh block in a
# Try-it is a step that must succeed without a word.
#
# Each command runs in bash in WORK_DIR, from an empty environment but for
# PATH, HOME (WORK_DIR) and LANG=C.UTF-8, with no standard input: what a
# reader's fresh terminal gives, whatever the suite itself runs under (a
# preloaded library, sanitizer options). A case whose tools are missing,
# or cannot work here, is skipped with the reason ("readme: skipped: ...").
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
# Each step is a file in steps_dir: N.console-command with N.expected, or
# N.sh, numbered in the order of the page.
file(READ "${README}" text)
# One list item per line, with ; [ and ] kept out of the list's way.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# Back from the list's item to the line.
macro(restore var)
  string(REPLACE "<semicolon>" ";" ${var} "${${var}}")
  string(REPLACE "<open>" "[" ${var} "${${var}}")
  string(REPLACE "<close>" "]" ${var} "${${var}}")
endmacro()

# slug(OUT_VAR HEADING): the heading as a test name's part.
function(slug out heading)
  string(TOLOWER "${heading}" heading)
  string(REGEX REPLACE "[^a-z0-9]+" "_" heading "${heading}")
  string(REGEX REPLACE "^_|_$" "" heading "${heading}")
  set(${out} "${heading}" PARENT_SCOPE)
endfunction()

set(section "")
set(section_slug "")
set(subsection "")
set(fence "")
set(count 0)
set(command_open FALSE)
set(case_found FALSE)
foreach(line IN LISTS lines)
  restore(line)
  if(fence STREQUAL "")
    if(line MATCHES "^## (.*)$")
      set(section "${CMAKE_MATCH_1}")
      slug(section_slug "${section}")
      set(subsection "")
    elseif(line MATCHES "^### (.*)$")
      slug(subsection "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^```([a-z]*)$")
      set(fence "${CMAKE_MATCH_1}")
      if(fence STREQUAL "")
        set(fence "text")
      endif()
      # Is the block one of the case's?
      set(wanted FALSE)
      if(CASE STREQUAL "build" AND section STREQUAL "Build and run" AND fence STREQUAL "sh")
        set(wanted TRUE)
      elseif(CASE STREQUAL "section:${section_slug}" AND NOT section STREQUAL "Try it"
             AND fence STREQUAL "console")
        set(wanted TRUE)
      elseif(CASE STREQUAL "try:${subsection}" AND section STREQUAL "Try it"
             AND fence MATCHES "^(console|sh)$")
        set(wanted TRUE)
      endif()
      if(wanted)
        set(case_found TRUE)
      endif()
      if(fence STREQUAL "sh" AND wanted AND NOT CASE STREQUAL "build")
        math(EXPR count "${count} + 1")
        file(WRITE "${steps_dir}/${count}.sh" "")
      endif()
    endif()
    continue()
  endif()
  if(line STREQUAL "```")
    set(fence "")
    set(command_open FALSE)
    continue()
  endif()
  if(NOT wanted)
    continue()
  endif()
  if(CASE STREQUAL "build")
    # The g++ line; the block's comments and other lines are not run here.
    if(line MATCHES "^g\\+\\+ ")
      math(EXPR count "${count} + 1")
      file(WRITE "${steps_dir}/${count}.command" "${line}")
      file(COPY_FILE "${REPORT}" "${steps_dir}/${count}.expected")
    endif()
  elseif(fence STREQUAL "sh")
    file(APPEND "${steps_dir}/${count}.sh" "${line}\n")
  elseif(line MATCHES "^\\$ (.*)$")
    math(EXPR count "${count} + 1")
    file(WRITE "${steps_dir}/${count}.command" "${CMAKE_MATCH_1}")
    file(WRITE "${steps_dir}/${count}.expected" "")
    set(command_open TRUE)
  elseif(command_open)
    file(APPEND "${steps_dir}/${count}.expected" "${line}\n")
  else()
    message(FATAL_ERROR "${README}: a ```console block of \"${section}\" starts with \"${line}\", "
                        "not with a command (\"$ \")")
  endif()
endforeach()
if(NOT case_found OR count EQUAL 0)
  message(FATAL_ERROR "${README} shows nothing for ${CASE}: no such section, or no commands in it")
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
foreach(tool strace valgrind script)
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
set(environment env -i "PATH=$ENV{PATH}" "HOME=${WORK_DIR}" LANG=C.UTF-8)
set(failures "")
foreach(step RANGE 1 ${count})
  if(EXISTS "${steps_dir}/${step}.sh")
    file(READ "${steps_dir}/${step}.sh" script)
    execute_process(COMMAND ${environment} bash -e -c "${script}" WORKING_DIRECTORY "${dir}"
                    INPUT_FILE /dev/null OUTPUT_VARIABLE output ERROR_VARIABLE output
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
      message(FATAL_ERROR "This step failed (status ${status}):\n${script}${output}")
    endif()
    continue()
  endif()
  file(READ "${steps_dir}/${step}.command" command)
  # Standard error joins standard output in the order they are written.
  execute_process(COMMAND ${environment} bash -c "exec 2>&1\n${command}"
                  WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null
                  OUTPUT_FILE "${steps_dir}/${step}.actual" RESULT_VARIABLE status)
  compare_bytes(difference "${steps_dir}/${step}.expected" "${steps_dir}/${step}.actual")
  file(SIZE "${steps_dir}/${step}.expected" expected_size)
  if(NOT difference STREQUAL "")
    string(APPEND failures "\n$ ${command}\nprints other than README.md shows: ${difference}")
  elseif(expected_size EQUAL 0 AND NOT status EQUAL 0)
    string(APPEND failures "\n$ ${command}\nfails with status ${status}")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "README.md, ${CASE}:${failures}")
endif()
