# Runs stack-demo once and checks all that a caller sees: standard output
# byte for byte against a file, standard error exactly, and the exit status.
#
#   PROGRAM          the executable under test
#   EXPECTED_STDOUT  file that standard output must equal
#   EXPECTED_SIZE    optional: the size in bytes that file must have
#   EXPECTED_STDERR  the one line standard error must hold (empty: nothing)
#   EXPECTED_STATUS  the exit status
#   STDOUT_TO        "pipe" (default) or "file"
#   ARGS_FILE        optional: arguments, one per line; a blank line is an
#                    empty argument
#   INPUT_FILE       optional: file given as standard input
#   LAUNCHER, SETUP  optional: the POSIX helper and the situation it sets up
#   WRAPPER          optional: command line that runs the program, such as
#                    "valgrind --error-exitcode=99"
#   WORK_DIR         directory for the captured output

foreach(var PROGRAM EXPECTED_STDOUT EXPECTED_STATUS WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_case.cmake: ${var} is not set")
  endif()
endforeach()

# The command's words, in order: helper and setup, wrapper, program, arguments.
set(words "")
if(LAUNCHER)
  list(APPEND words "${LAUNCHER}" "${SETUP}")
endif()
if(WRAPPER)
  separate_arguments(wrapper UNIX_COMMAND "${WRAPPER}")
  list(POP_FRONT wrapper tool)
  # The helper starts programs by path, so find the tool on PATH here.
  find_program(tool_path "${tool}" REQUIRED)
  list(APPEND words "${tool_path}" ${wrapper})
endif()
list(APPEND words "${PROGRAM}")
if(ARGS_FILE)
  file(READ "${ARGS_FILE}" args)
  string(REGEX REPLACE "\n$" "" args "${args}")
  string(REPLACE "\n" ";" args "${args}")
  list(APPEND words "${args}") # quoted, so that empty arguments stay
endif()

# Quote each word as a bracket argument, so that empty arguments and
# arguments with blanks or quotes reach the program unchanged.
set(command "")
foreach(word IN LISTS words)
  string(APPEND command " [==[${word}]==]")
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(stdout_file "${WORK_DIR}/stdout")
set(stderr_file "${WORK_DIR}/stderr")
file(REMOVE "${stdout_file}" "${stderr_file}")

set(options "")
if(INPUT_FILE)
  string(APPEND options " INPUT_FILE [==[${INPUT_FILE}]==]")
endif()
if(STDOUT_TO STREQUAL "file")
  string(APPEND options " OUTPUT_FILE [==[${stdout_file}]==]")
else()
  string(APPEND options " OUTPUT_VARIABLE stdout")
endif()

cmake_language(EVAL CODE "
  execute_process(COMMAND ${command} ${options}
    ERROR_FILE [==[${stderr_file}]==]
    RESULT_VARIABLE status)")

if(NOT STDOUT_TO STREQUAL "file")
  file(WRITE "${stdout_file}" "${stdout}")
endif()

set(failures "")
if(NOT status STREQUAL EXPECTED_STATUS)
  string(APPEND failures "exit status: expected ${EXPECTED_STATUS}, got ${status}\n")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${stdout_file}" "${EXPECTED_STDOUT}"
  RESULT_VARIABLE different)
if(different)
  file(READ "${stdout_file}" got HEX)
  file(READ "${EXPECTED_STDOUT}" want HEX)
  string(APPEND failures "standard output differs from ${EXPECTED_STDOUT}\n"
                         "  expected (hex): ${want}\n  got (hex):      ${got}\n")
endif()
if(DEFINED EXPECTED_SIZE)
  file(SIZE "${stdout_file}" size)
  if(NOT size EQUAL EXPECTED_SIZE)
    string(APPEND failures "standard output: expected ${EXPECTED_SIZE} bytes, got ${size}\n")
  endif()
endif()

file(READ "${stderr_file}" stderr)
if(EXPECTED_STDERR STREQUAL "")
  set(want_stderr "")
else()
  set(want_stderr "${EXPECTED_STDERR}\n")
endif()
if(NOT stderr STREQUAL want_stderr)
  string(APPEND failures "standard error: expected [${want_stderr}], got [${stderr}]\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
