# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What cmake/report-facts.cmake reads from a changed main.cpp: the words
# where it can, and otherwise a reason, never a stop of configure:
#
#   cmake -DMAIN_CPP=main.cpp -DFIXTURE=tests/expected/report.txt
#         -DFACTS=cmake/report-facts.cmake -DWORK_DIR=dir -P check_facts.cmake
#
# Each case rewrites main.cpp (a regular expression and its replacement,
# with % for a semicolon) and expects its pushes and pops in words, or
# "unreadable".
cmake_minimum_required(VERSION 3.25...4.3)
include("${FACTS}")

# name | replace | with | pushes, pops
set(cases
  as_is "" "" "A, B, C and D, twice"
  a_push_more "(stack\\.push_front\\(std::string\\(\"D\"\\)\\)%)"
    "\\1\n    stack.push_front(std::string(\"E\"))%" "A, B, C, D and E, twice"
  in_a_comment "(stack\\.pop_front\\(\\)%)" "\\1 // pop_front() again? No." "A, B, C and D, twice"
  std_stack "push_front|pop_front" "push|pop" unreadable
  by_name "stack\\.push_front\\(std::string\\(\"A\"\\)\\)%"
    "std::string a = \"A\"%\n    stack.push_front(std::move(a))%" unreadable
  in_place "push_front\\(std::string\\(\"([A-Z])\"\\)\\)" "emplace_front(\"\\1\")" unreadable)

file(READ "${MAIN_CPP}" original)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")
while(cases)
  list(POP_FRONT cases name replace with expected)
  string(REPLACE "%" ";" replace "${replace}")
  string(REPLACE "%" ";" with "${with}")
  set(text "${original}")
  if(replace)
    string(REGEX REPLACE "${replace}" "${with}" text "${original}")
    if(text STREQUAL original)
      string(APPEND failures "\n${name}: the change does not apply to ${MAIN_CPP}")
      continue()
    endif()
  endif()
  file(WRITE "${WORK_DIR}/${name}.cpp" "${text}")
  stack_demo_report_facts("${WORK_DIR}/${name}.cpp" "${FIXTURE}")
  if(STACK_DEMO_FACTS_UNREADABLE)
    set(got unreadable)
    if(NOT STACK_DEMO_PUSHES MATCHES "unknown" OR NOT STACK_DEMO_POPS MATCHES "unknown")
      set(got "unreadable, but with words: ${STACK_DEMO_PUSHES}, ${STACK_DEMO_POPS_TIMES}")
    endif()
  else()
    set(got "${STACK_DEMO_PUSHES}, ${STACK_DEMO_POPS_TIMES}")
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n${name}: expected \"${expected}\", got \"${got}\"")
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
