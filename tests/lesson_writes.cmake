# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks the write counts that main.cpp's comments state against the
# program's writes to standard output, counted with strace:
#
#   cmake -DMAIN_CPP=file -DPROGRAM=file -DWORK_DIR=dir -P lesson_writes.cmake
#
# The comments say how many writes the report takes to a file or a pipe,
# how many with '\n' for every std::endl, and how many on a terminal either
# way. The built program (PROGRAM) is counted to a file, a pipe and a
# terminal (a pty from script); the '\n' variant, main.cpp so changed and
# built with the host's g++, the same. Without strace or script, or where
# strace cannot trace, it is skipped with the reason ("lesson: skipped: ").
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var MAIN_CPP PROGRAM WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "lesson_writes.cmake needs -D${var}=...")
  endif()
endforeach()

# ---- What the comments say ----
file(STRINGS "${MAIN_CPP}" comments REGEX "^ *// ")
list(TRANSFORM comments REPLACE "^ *// " "")
list(JOIN comments " " comments)
set(claims
  "file_pipe=the report goes out in ([0-9]+) writes"
  "file_pipe_newline=with '\\\\n' on every line, in ([0-9]+)"
  "terminal=([0-9]+) writes either way")
foreach(claim IN LISTS claims)
  string(REGEX MATCH "^[^=]+" name "${claim}")
  string(REGEX REPLACE "^[^=]+=" "" regex "${claim}")
  if(NOT comments MATCHES "${regex}")
    message(FATAL_ERROR "main.cpp's comments no longer say \"${regex}\": say the count again "
                        "in those words, or change this check with them")
  endif()
  set(said_${name} "${CMAKE_MATCH_1}")
endforeach()

# ---- The tools ----
foreach(tool strace script)
  find_program(${tool}_path ${tool} NO_CACHE)
  if(NOT ${tool}_path)
    message(STATUS "lesson: skipped: ${tool} is not installed")
    return()
  endif()
endforeach()
execute_process(COMMAND "${strace_path}" -o /dev/null true RESULT_VARIABLE status
                ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT status EQUAL 0)
  string(STRIP "${errors}" errors)
  message(STATUS "lesson: skipped: strace cannot trace here: ${errors}")
  return()
endif()

# ---- The programs ----
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${MAIN_CPP}" source)
string(REPLACE "<< std::endl;" "<< '\\n';" newline_source "${source}")
if(newline_source STREQUAL source)
  message(FATAL_ERROR "main.cpp has no \"<< std::endl;\" to turn into '\\n'")
endif()
file(WRITE "${WORK_DIR}/newline.cpp" "${newline_source}")
execute_process(COMMAND g++ -std=c++17 newline.cpp -o newline WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "main.cpp with '\\n' for std::endl does not build:\n${output}")
endif()

# ---- The counts ----
# writes(OUT_VAR PROGRAM TO): the number of writes to standard output when it
# is a file, a pipe or a terminal.
function(writes out program to)
  set(trace "${strace_path} -e trace=write -o trace.txt '${program}'")
  if(to STREQUAL "file")
    set(command "${trace} > out.txt")
  elseif(to STREQUAL "pipe")
    set(command "${trace} | cat > /dev/null")
  else()
    set(command "'${script_path}' -qc \"${trace}\" /dev/null > /dev/null")
  endif()
  file(REMOVE "${WORK_DIR}/trace.txt")
  # A sanitizer build's leak check cannot run under ptrace, and is not what
  # is counted here.
  execute_process(COMMAND env -i "PATH=$ENV{PATH}" ASAN_OPTIONS=detect_leaks=0
                          bash -c "${command}"
                  WORKING_DIRECTORY "${WORK_DIR}" INPUT_FILE /dev/null
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/trace.txt")
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${errors}")
  endif()
  file(STRINGS "${WORK_DIR}/trace.txt" calls REGEX "^write\\(1, ")
  list(LENGTH calls count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case "${PROGRAM};file;file_pipe" "${PROGRAM};pipe;file_pipe"
             "${PROGRAM};terminal;terminal" "${WORK_DIR}/newline;file;file_pipe_newline"
             "${WORK_DIR}/newline;pipe;file_pipe_newline" "${WORK_DIR}/newline;terminal;terminal")
  list(GET case 0 program)
  list(GET case 1 to)
  list(GET case 2 claim)
  writes(count "${program}" ${to})
  if(NOT count EQUAL said_${claim})
    get_filename_component(name "${program}" NAME)
    string(APPEND failures "\n${name} to a ${to}: ${count} writes, but main.cpp's comments say "
                           "${said_${claim}}")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The program's writes do not match main.cpp's comments:${failures}")
endif()
