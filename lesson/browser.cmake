# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The page.browser test: browser_test.js steps through the lesson page in
# headless Chromium, then the output panel's text at the last step is
# compared with the report byte for byte.
#
#   cmake -DNODE=node -DNODE_MODULES=dir -DCHROMIUM=chromium -DPAGE=lesson.html
#         -DTRACE=trace.json -DREPORT=report.txt|-DPROGRAM=program -DWORK_DIR=dir
#         -P browser.cmake
#
# The report is REPORT, or what a plain run of PROGRAM writes (a changed
# main.cpp's page).
# With -DSKIPPED=reason it only says that it is skipped, and why.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/compare_bytes.cmake")

if(SKIPPED)
  message(STATUS "page.browser: skipped: ${SKIPPED}")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(last "${WORK_DIR}/last-output.txt")
if(NOT REPORT)
  set(REPORT "${WORK_DIR}/plain.txt")
  execute_process(COMMAND "${PROGRAM}" OUTPUT_FILE "${REPORT}" RESULT_VARIABLE status
                  INPUT_FILE /dev/null)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with status ${status}")
  endif()
endif()
execute_process(
  COMMAND "${NODE}" "${CMAKE_CURRENT_LIST_DIR}/browser_test.js" "${NODE_MODULES}" "${CHROMIUM}"
    "${PAGE}" "${TRACE}" "${last}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The page does not show the trace (browser_test.js: status ${status})")
endif()
compare_bytes(difference "${REPORT}" "${last}")
if(difference)
  message(FATAL_ERROR "At the last step the output panel is not the report in ${REPORT}:\n"
                      "${difference}")
endif()
