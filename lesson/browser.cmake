# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The page.browser test: browser_test.js opens a lesson page in headless
# Chromium, and, given MAIN_CPP, a six-push page made here the same way
# (the build's page-of.cmake, PAGE_OF) from it, with a fifth and a sixth
# push after a comment that holds markup ("<!--", "<script"); then the output
# panel's text at the page's last step is compared with the report byte for
# byte.
#
#   cmake -DNODE=node -DNODE_MODULES=dir -DCHROMIUM=chromium -DPAGE=lesson.html
#         -DTRACE=trace.json -DREPORT=report.txt -DWORK_DIR=dir
#         [-DMAIN_CPP=main.cpp -DPAGE_OF=page-of.cmake] -P browser.cmake
#
# The report is REPORT, or, with -DPLAIN_SOURCE=main.cpp -DCXX=c++ instead,
# what a plain run of that program writes (the page of a changed main.cpp,
# whose test has no MAIN_CPP and no six-push page).
# With -DSKIPPED=reason it only says that it is skipped, and why; with
# -DUNDEFINED=ON, a page whose program's behaviour is undefined, it is
# skipped where the build left that page out (its program crashed).
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/compare_bytes.cmake")

if(SKIPPED)
  message(STATUS "page.browser: skipped: ${SKIPPED}")
  return()
endif()
# UNDEFINED: the program's behaviour is undefined; a page that the build
# left out because it crashed is a skip, as for page.trace.
get_filename_component(trace_dir "${TRACE}" DIRECTORY)
if(UNDEFINED AND NOT EXISTS "${TRACE}" AND EXISTS "${trace_dir}/trace.log")
  file(STRINGS "${trace_dir}/trace.log" why LIMIT_COUNT 1)
  if(why MATCHES "not made: the program got SIG")
    message(STATUS "page.browser: skipped: ${why}: its behaviour is undefined, and here it "
                   "crashed")
    return()
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# ---- The six-push page, for lesson.html's test ----
set(pages "${PAGE}" "${TRACE}")
if(MAIN_CPP)
  file(MAKE_DIRECTORY "${WORK_DIR}/six")
  file(READ "${MAIN_CPP}" source)
  file(STRINGS "${MAIN_CPP}" pushes REGEX "^[ \t]*stack\\.push_front\\(.*\\);")
  list(POP_BACK pushes last_push)
  if(NOT last_push)
    message(FATAL_ERROR "${MAIN_CPP} has no stack.push_front(...) line to add two pushes after")
  endif()
  string(REPLACE "${last_push}\n" "${last_push}
    // A comment that holds markup, <!-- and then <script>, but no end to them
    stack.push_front(std::string(\"E\"));
    stack.push_front(std::string(\"F\"));\n" six "${source}")
  file(WRITE "${WORK_DIR}/six/main.cpp" "${six}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${WORK_DIR}/six/main.cpp"
      "-DDIR=${WORK_DIR}/six" "-DPAGE=${WORK_DIR}/six/lesson.html" -P "${PAGE_OF}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The six-push page is not made (page-of.cmake: status ${status}):\n"
                        "${errors}")
  endif()
  list(APPEND pages "${WORK_DIR}/six/lesson.html" "${WORK_DIR}/six/trace.json")
endif()

# ---- The pages in Chromium ----
set(last "${WORK_DIR}/last-output.txt")
if(NOT REPORT)
  set(REPORT "${WORK_DIR}/plain.txt")
  execute_process(COMMAND "${CXX}" -std=c++17 "${PLAIN_SOURCE}" -o "${WORK_DIR}/plain"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PLAIN_SOURCE} does not build:\n${errors}")
  endif()
  execute_process(COMMAND "${WORK_DIR}/plain" OUTPUT_FILE "${REPORT}" RESULT_VARIABLE status
                  INPUT_FILE /dev/null)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PLAIN_SOURCE}'s program exited with status ${status}")
  endif()
endif()
execute_process(
  COMMAND "${NODE}" "${CMAKE_CURRENT_LIST_DIR}/browser_test.js" "${NODE_MODULES}" "${CHROMIUM}"
    "${last}" ${pages}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The page does not show the trace (browser_test.js: status ${status})")
endif()
compare_bytes(difference "${REPORT}" "${last}")
if(difference)
  message(FATAL_ERROR "At the last step the output panel is not the report in ${REPORT}:\n"
                      "${difference}")
endif()
