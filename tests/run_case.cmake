# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs a program once and checks all that a caller sees: standard output and
# standard error byte for byte, and the exit status. Nothing on the way
# translates line ends or drops bytes: a piped standard output is read by the
# test helper (`launch copy`) and both streams land in files unchanged.
#
#   PROGRAM          the command under test, as a list: the executable and
#                    any leading arguments of its own
#   EXPECTED_STDOUT  file that standard output must equal
#   STDOUT_BYTES     optional: standard output must equal only the first this
#                    many bytes of EXPECTED_STDOUT
#   EXPECTED_SIZE    optional: the size in bytes standard output must have
#   EXPECTED_STDERR  the one line standard error must hold (empty: nothing)
#   EXPECTED_STATUS  the exit status
#   STDOUT_TO        "pipe" (default) or "file"
#   ARGS_FILE        optional: arguments, one per line, each passed verbatim;
#                    an empty line is an empty argument
#   INPUT_FILE       optional: file given as standard input
#   HELPER           the test helper
#   SETUP            optional: the POSIX situation the helper sets up
#   EMULATOR         optional: the list of words that runs the target's
#                    programs, as in CMAKE_CROSSCOMPILING_EMULATOR
#   WRAPPER          optional: command line that runs the program, such as
#                    "valgrind --error-exitcode=99"
#   WORK_DIR         directory for the captured output
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM EXPECTED_STDOUT EXPECTED_STATUS HELPER WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_case.cmake: ${var} is not set")
  endif()
endforeach()

# Appends WORD to the variable CODE as a bracket argument that cannot close
# early, so that any text, even with ; [ ] \ $ or quotes, stays one argument.
function(append_word word)
  set(equals "")
  set(tail "${word}]")
  while(tail MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(code "${code} [${equals}[${word}]${equals}]" PARENT_SCOPE)
endfunction()

# Appends a command given as a list of words; the first is looked up on
# PATH, because the helper starts programs by path.
function(append_command tool)
  find_program(tool_path "${tool}" NO_CACHE REQUIRED)
  append_word("${tool_path}")
  foreach(word IN LISTS ARGN)
    append_word("${word}")
  endforeach()
  set(code "${code}" PARENT_SCOPE)
endfunction()

# Appends a program built for the target and its words, under the target's
# emulator if it has one.
function(append_target_program)
  if(EMULATOR)
    append_command(${EMULATOR})
  endif()
  foreach(word IN LISTS ARGN)
    append_word("${word}")
  endforeach()
  set(code "${code}" PARENT_SCOPE)
endfunction()

set(code "")
if(SETUP)
  append_target_program("${HELPER}" "${SETUP}")
endif()
# A wrapper runs only native programs: the tests refuse it with an emulator.
if(WRAPPER)
  separate_arguments(wrapper UNIX_COMMAND "${WRAPPER}")
  append_command(${wrapper})
endif()
append_target_program(${PROGRAM})

# The arguments go line by line from the file into the command, never through
# a CMake list, which would split them at ; and join them across brackets.
if(ARGS_FILE)
  file(READ "${ARGS_FILE}" text)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      string(LENGTH "${text}" end)
    endif()
    string(SUBSTRING "${text}" 0 ${end} arg)
    append_word("${arg}")
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
  endwhile()
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(stdout_file "${WORK_DIR}/stdout")
set(stderr_file "${WORK_DIR}/stderr")
file(REMOVE "${stdout_file}" "${stderr_file}")

if(INPUT_FILE)
  string(APPEND code " INPUT_FILE")
  append_word("${INPUT_FILE}")
endif()
if(NOT STDOUT_TO STREQUAL "file")
  # A pipe to the helper, which copies it to the file unchanged.
  string(APPEND code " COMMAND")
  append_target_program("${HELPER}" copy)
endif()
string(APPEND code " OUTPUT_FILE")
append_word("${stdout_file}")
string(APPEND code " ERROR_FILE")
append_word("${stderr_file}")

cmake_language(EVAL CODE "execute_process(COMMAND ${code} RESULTS_VARIABLE statuses)")
list(POP_FRONT statuses status)

set(failures "")
if(NOT status STREQUAL EXPECTED_STATUS)
  string(APPEND failures "exit status: expected ${EXPECTED_STATUS}, got ${status}\n")
endif()
if(statuses AND NOT statuses STREQUAL "0")
  string(APPEND failures "the helper that reads standard output failed: ${statuses}\n")
endif()

set(expected_stdout "${EXPECTED_STDOUT}")
if(DEFINED STDOUT_BYTES)
  file(READ "${EXPECTED_STDOUT}" prefix)
  string(SUBSTRING "${prefix}" 0 ${STDOUT_BYTES} prefix)
  set(expected_stdout "${WORK_DIR}/expected-stdout")
  file(WRITE "${expected_stdout}" "${prefix}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${stdout_file}" "${expected_stdout}"
  RESULT_VARIABLE different)
if(different)
  file(READ "${stdout_file}" got HEX)
  file(READ "${expected_stdout}" want HEX)
  string(APPEND failures "standard output differs from ${expected_stdout}\n"
                         "  expected (hex): ${want}\n  got (hex):      ${got}\n")
endif()
if(DEFINED EXPECTED_SIZE)
  file(SIZE "${stdout_file}" size)
  if(NOT size EQUAL EXPECTED_SIZE)
    string(APPEND failures "standard output: expected ${EXPECTED_SIZE} bytes, got ${size}\n")
  endif()
endif()

# Compared as hex, so that a CR or NUL byte cannot hide.
file(READ "${stderr_file}" got HEX)
if(EXPECTED_STDERR STREQUAL "")
  set(want "")
else()
  string(HEX "${EXPECTED_STDERR}\n" want)
endif()
if(NOT got STREQUAL want)
  file(READ "${stderr_file}" text)
  string(APPEND failures "standard error: expected [${EXPECTED_STDERR}\\n] (hex ${want}),\n"
                         "  got [${text}] (hex ${got})\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
