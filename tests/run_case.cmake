# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs a program once and checks all that a caller sees: standard output and
# standard error byte for byte, and the exit status. Nothing on the way
# translates line ends or drops bytes: a piped standard output is read by the
# tests' harness (`harness copy`) and both streams land in files unchanged.
#
# A test states (add_run_test in CMakeLists.txt takes the same names):
#   PROGRAM                optional: the command under test, as a list: the
#                          executable and any leading arguments of its own
#                          (default: stack-demo under the build's WRAPPER)
#   ARGS_FILE              optional: arguments, one per line, each passed
#                          verbatim; an empty line is an empty argument
#   INPUT_FILE             optional: file given as standard input
#   SITUATION              optional: the POSIX situation the harness sets up
#                          (see harness.cpp)
#   STDOUT_TO              "pipe" (default) or "file"
#   EXPECTED_STDOUT        file that standard output must equal
#   EXPECTED_STDOUT_BYTES  optional: standard output must equal only the
#                          first this many bytes of EXPECTED_STDOUT
#   EXPECTED_STDERR        optional: the one line standard error must hold,
#                          without its line feed (unset or empty: nothing);
#                          in a SITUATION it must also arrive in one write
#   EXPECTED_STATUS        the exit status
# The build adds:
#   STACK_DEMO             the program
#   WRAPPER                optional: the command, as a list, that runs
#                          stack-demo, such as valgrind and its options
#   HARNESS                the tests' harness
#   EMULATOR               optional: the list of words that runs the target's
#                          programs, as in CMAKE_CROSSCOMPILING_EMULATOR
#   WORK_DIR               directory for the captured output
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var STACK_DEMO EXPECTED_STDOUT EXPECTED_STATUS HARNESS WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_case.cmake: ${var} is not set")
  endif()
endforeach()
foreach(var PROGRAM WRAPPER ARGS_FILE INPUT_FILE SITUATION STDOUT_TO EXPECTED_STDOUT_BYTES
            EXPECTED_STDERR EMULATOR)
  if(NOT DEFINED ${var})
    set(${var} "")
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
# PATH, because the harness starts programs by path.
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

file(MAKE_DIRECTORY "${WORK_DIR}")
set(stdout_file "${WORK_DIR}/stdout")
set(stderr_file "${WORK_DIR}/stderr")
set(writes_file "${WORK_DIR}/stderr-writes")
file(REMOVE "${stdout_file}" "${stderr_file}" "${writes_file}")

# A preload (LD_PRELOAD, as libfaketime or a packager's tools set it) names
# libraries of the host. Under an emulator the target's own loader would try
# them in the target's programs and say so on standard error, so those run
# without it.
if(EMULATOR)
  unset(ENV{LD_PRELOAD})
endif()

set(code "")
if(SITUATION)
  append_target_program("${HARNESS}" run "${SITUATION}" "${writes_file}")
endif()
if(PROGRAM)
  append_target_program(${PROGRAM})
else()
  # A wrapper runs only native programs: the build refuses it with an emulator.
  if(WRAPPER)
    append_command(${WRAPPER})
  endif()
  append_target_program("${STACK_DEMO}")
endif()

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

if(INPUT_FILE)
  string(APPEND code " INPUT_FILE")
  append_word("${INPUT_FILE}")
endif()
if(NOT STDOUT_TO STREQUAL "file")
  # A pipe to the harness, which copies it to the file unchanged.
  string(APPEND code " COMMAND")
  append_target_program("${HARNESS}" copy)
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
  string(APPEND failures "the harness that reads standard output failed: ${statuses}\n")
endif()

# Both streams are compared byte for byte; a difference is shown as text,
# with line ends, blanks and control bytes made visible.
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")
if(EXPECTED_STDOUT_BYTES STREQUAL "")
  compare_bytes(difference "${EXPECTED_STDOUT}" "${stdout_file}")
else()
  compare_bytes(difference "${EXPECTED_STDOUT}" "${stdout_file}" LIMIT ${EXPECTED_STDOUT_BYTES})
endif()
if(difference)
  string(APPEND failures "standard output differs from ${EXPECTED_STDOUT}:\n${difference}")
endif()

set(expected_stderr_file "${WORK_DIR}/expected-stderr")
if(EXPECTED_STDERR STREQUAL "")
  file(WRITE "${expected_stderr_file}" "")
  set(what "standard error is not empty")
else()
  file(WRITE "${expected_stderr_file}" "${EXPECTED_STDERR}\n")
  set(what "standard error differs from the line expected")
endif()
compare_bytes(difference "${expected_stderr_file}" "${stderr_file}")
if(difference)
  string(APPEND failures "${what}:\n${difference}")
endif()
# The harness counts the writes that standard error arrived in: a line that
# comes in pieces can interleave with what other processes write there.
if(SITUATION)
  set(writes "none counted")
  if(EXISTS "${writes_file}")
    file(STRINGS "${writes_file}" writes LIMIT_COUNT 1)
  endif()
  if(EXPECTED_STDERR STREQUAL "")
    set(expected_writes 0)
  else()
    set(expected_writes 1)
  endif()
  if(NOT writes EQUAL expected_writes)
    string(APPEND failures "standard error: expected in ${expected_writes} write(s), "
                           "arrived in ${writes}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
