# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Records the trace and makes the lesson page, for the lesson-page target:
#
#   cmake -DGDB=gdb -DPROGRAM=traced -DSCRIPT=trace.py -DTEMPLATE=page.html
#         -DTRACE=trace.json -DPAGE=lesson.html -DBUILT_WITH=text -P trace.cmake
#
# gdb runs PROGRAM under SCRIPT (through /bin/sh, whose start adds nothing
# to the program's environment), which writes TRACE; the page is TEMPLATE
# with the trace in place of @TRACE@. gdb exits 0 even when its Python
# script fails, so a trace that was not written is a failure too, with
# gdb's own words. TRACE.html, the text view for readers without
# JavaScript, goes in place of @TEXT@.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(setting GDB PROGRAM SCRIPT TEMPLATE TRACE PAGE BUILT_WITH)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "trace.cmake needs -D${setting}=...")
  endif()
endforeach()
file(REMOVE "${TRACE}" "${TRACE}.html" "${PAGE}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "LESSON_TRACE=${TRACE}" "LESSON_OUTPUT=${TRACE}.stdout"
    "LESSON_BUILT_WITH=${BUILT_WITH}" SHELL=/bin/sh
    "${GDB}" -batch -nx -iex "set debuginfod enabled off" -x "${SCRIPT}" "${PROGRAM}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS "${TRACE}")
  message(FATAL_ERROR "The lesson page is not made: gdb ran ${SCRIPT} with status ${status} "
    "and wrote no trace.\ngdb's standard error:\n${errors}\ngdb's standard output:\n${output}")
endif()
file(READ "${TEMPLATE}" page)
file(READ "${TRACE}" trace)
file(READ "${TRACE}.html" text_view)
string(REPLACE "@TEXT@" "${text_view}" page "${page}")
string(REPLACE "@TRACE@" "${trace}" page "${page}")
file(WRITE "${PAGE}" "${page}")
