# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Makes one lesson page from one main.cpp (lesson/page.cmake runs it):
#
#   cmake -DSETTINGS=page-settings.cmake -DSOURCE=main.cpp -DDIR=dir
#         -DPAGE=page.html [-DSTRICT=ON] [-DUNDEFINED=ON] -P trace.cmake
#
# SETTINGS (lesson/page.cmake writes it) sets COMPILER, FLAGS (words),
# GDB, SCRIPT, TEMPLATE, BUILT_WITH and the bounds TIME_LIMIT (seconds),
# STEP_LIMIT and OUTPUT_LIMIT (bytes), unless they are given with -D.
#
# SOURCE is built with COMPILER and FLAGS and run under gdb with SCRIPT, in
# a folder of this run's own under DIR; the page is TEMPLATE with the trace
# in place of @TRACE@. The trace goes to DIR/trace.json and the page to
# PAGE, each written whole and renamed into place; gdb's words go to
# DIR/trace.log. Where the page cannot be made, the old page and trace are
# removed, the cause is said in one line, and the script still succeeds
# (STRICT: fails), so that the build goes on. Ctrl-C stops it, and the
# program and gdb with it. The trace's text view, for readers without
# JavaScript (trace.py writes it beside the trace), goes in place of @TEXT@.
cmake_minimum_required(VERSION 3.25...4.3)

if(DEFINED SETTINGS)
  include("${SETTINGS}")
endif()
foreach(setting COMPILER FLAGS SOURCE GDB SCRIPT TEMPLATE DIR PAGE BUILT_WITH
                TIME_LIMIT STEP_LIMIT OUTPUT_LIMIT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "trace.cmake needs -D${setting}=...")
  endif()
endforeach()
get_filename_component(page_name "${PAGE}" NAME)
set(trace "${DIR}/trace.json")
set(log "${DIR}/trace.log")
# This run's own folder: two builds at once share no file but the results.
# mktemp makes it atomically, with a name no other run has; string(RANDOM)
# is seeded from the clock, which two runs under libfaketime share.
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND mktemp -d "${DIR}/run-XXXXXXXXXXXX"
  RESULT_VARIABLE status OUTPUT_VARIABLE work ERROR_VARIABLE words OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  # As not_made() below says it, but with no folder to keep the details in.
  if(STRICT)
    message(FATAL_ERROR "${page_name} not made: no folder of its own in ${DIR}: ${words}")
  endif()
  message(NOTICE "${page_name} not made: no folder of its own in ${DIR}: ${words}")
  return()
endif()
get_filename_component(run "${work}" NAME)
# A run stopped by Ctrl-C leaves its folder; none lives past its bounds.
math(EXPR backstop "${TIME_LIMIT} + 30")
math(EXPR oldest "${TIME_LIMIT} * 2 + ${backstop}")
# Ages are counted from this run's own folder, not from the clock, which
# libfaketime may move: every folder would look old, this one too.
file(TIMESTAMP "${work}" now "%s" UTC)
file(GLOB earlier LIST_DIRECTORIES true "${DIR}/run-*")
foreach(folder IN LISTS earlier)
  file(TIMESTAMP "${folder}" made "%s" UTC)
  math(EXPR age "${now} - ${made}")
  if(age GREATER oldest AND NOT folder STREQUAL work)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
set(program "${work}/stack-demo-traced")
set(words "")

# not_made(CAUSE): the page left out, in one line, with the details in the log.
macro(not_made cause)
  file(WRITE "${work}/log" "${page_name} not made: ${cause}\n\n${words}")
  file(RENAME "${work}/log" "${log}")
  file(REMOVE "${PAGE}" "${trace}")
  file(REMOVE_RECURSE "${work}")
  if(STRICT)
    message(FATAL_ERROR "${page_name} not made: ${cause} (details: ${log})")
  endif()
  # A crash is one of the outcomes of a program whose behaviour is undefined
  # (UNDEFINED): said, but not as a warning.
  if(UNDEFINED AND "${cause}" MATCHES "^the program got SIG")
    message(STATUS "${page_name} not made: ${cause}, one outcome of its undefined behaviour "
                   "(details: ${log})")
  else()
    message(NOTICE "${page_name} not made: ${cause} (details: ${log})")
  endif()
  return()
endmacro()

# ---- The program ----
# Said in full, as a build log shows a compiler's command line.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
message(STATUS "${COMPILER} ${FLAGS} ${SOURCE} -o ${program}")
execute_process(COMMAND "${COMPILER}" ${flags} "${SOURCE}" -o "${program}"
  INPUT_FILE /dev/null TIMEOUT ${TIME_LIMIT}
  RESULT_VARIABLE status OUTPUT_VARIABLE words ERROR_VARIABLE words)
if(NOT status EQUAL 0)
  string(REGEX MATCH "[^\n]*error[^\n]*" first "${words}")
  if(NOT first)
    set(first "status ${status}")
  endif()
  not_made("${SOURCE} does not build for the trace: ${first}")
endif()

# ---- The run under gdb ----
# gdb exits 0 even when its Python script fails, so a trace that was not
# written is a failure too. Its standard input is empty, so that it keeps
# the terminal to itself and Ctrl-C reaches the build, gdb and trace.py,
# which stops the program. Beyond trace.py's own time limit, gdb and the
# program are killed.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "LESSON_TRACE=${work}/trace.json"
    "LESSON_OUTPUT=${work}/stdout" "LESSON_SOURCE=${SOURCE}" "LESSON_BUILT_WITH=${BUILT_WITH}"
    "LESSON_TIME_LIMIT=${TIME_LIMIT}" "LESSON_STEP_LIMIT=${STEP_LIMIT}"
    "LESSON_OUTPUT_LIMIT=${OUTPUT_LIMIT}" SHELL=/bin/sh
    "${GDB}" -batch -nx -iex "set debuginfod enabled off" -x "${SCRIPT}" "${program}"
  INPUT_FILE /dev/null TIMEOUT ${backstop}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(words "gdb's standard error:\n${errors}\ngdb's standard output:\n${output}")
if(status EQUAL 130 OR errors MATCHES "lesson trace: interrupted")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${page_name}: interrupted")
endif()
if(NOT status EQUAL 0 OR NOT EXISTS "${work}/trace.json")
  if(errors MATCHES "lesson trace: error: ([^\n]*)")
    not_made("${CMAKE_MATCH_1}")
  elseif("${errors}${output}" MATCHES "Python scripting is not supported|Undefined command: \"(import|python)\"")
    not_made("${GDB} has no Python, which the trace is written in (on Debian: apt-get install gdb)")
  elseif(NOT status MATCHES "^[0-9]+$")
    not_made("gdb did not finish within ${backstop} s: ${status}")
  endif()
  string(REGEX MATCH "[^\n]+" first "${errors}")
  not_made("gdb ran ${SCRIPT} with status ${status} and wrote no trace: ${first}")
endif()

# ---- The page ----
file(READ "${TEMPLATE}" page)
file(READ "${work}/trace.json" trace_text)
# A text view of the trace, where the script writes one beside it.
if(EXISTS "${work}/trace.json.html")
  file(READ "${work}/trace.json.html" text_view)
  string(REPLACE "@TEXT@" "${text_view}" page "${page}")
endif()
string(REPLACE "@TRACE@" "${trace_text}" page "${page}")
# Beside the page, which may be on another file system than DIR.
file(WRITE "${PAGE}.${run}.new" "${page}")
file(WRITE "${work}/log" "${words}")
file(RENAME "${work}/trace.json" "${trace}")
file(RENAME "${work}/log" "${log}")
file(RENAME "${PAGE}.${run}.new" "${PAGE}")
file(REMOVE_RECURSE "${work}")
