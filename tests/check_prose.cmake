# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# README.md's words on the run follow the program and the fixture:
#
#   cmake -DREADME=README.md -DMAIN_CPP=main.cpp -DFIXTURE=tests/expected/report.txt
#         -DFACTS=cmake/report-facts.cmake -P check_prose.cmake
#
# It must say "Each run pushes `A`, `B`, `C` and `D`," with main.cpp's
# pushes, "pops twice," with its pops, "these five lines, 105 bytes" with
# the fixture's lines and size,
# and "110 bytes" for the same with CR LF, however its lines are wrapped.
cmake_minimum_required(VERSION 3.25...4.3)
include("${FACTS}")
stack_demo_report_facts("${MAIN_CPP}" "${FIXTURE}")
if(STACK_DEMO_FACTS_UNREADABLE)
  message(FATAL_ERROR "${README}'s words on the run cannot be checked: "
    "${STACK_DEMO_FACTS_UNREADABLE}")
endif()

file(READ "${README}" text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
set(failures "")
foreach(phrase IN ITEMS "Each run pushes ${STACK_DEMO_PUSHES_CODE},"
    "pops ${STACK_DEMO_POPS_TIMES},"
    "these ${STACK_DEMO_REPORT_LINES} lines, ${STACK_DEMO_REPORT_SIZE} bytes"
    " ${STACK_DEMO_REPORT_SIZE_CRLF} bytes")
  string(FIND "${text}" "${phrase}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  \"${phrase}\"")
  endif()
endforeach()
if(failures)
  string(REGEX MATCHALL "Each run pushes [^.]*" pushes "${text}")
  string(REGEX MATCHALL "pops [a-z ]+," pops "${text}")
  list(APPEND pushes ${pops})
  string(REGEX MATCHALL "[a-z]+ lines, [0-9]+ bytes|[0-9]+ bytes" sizes "${text}")
  list(JOIN pushes "\n  " pushes)
  list(JOIN sizes "; " sizes)
  message(FATAL_ERROR "${README} does not say, as main.cpp and ${FIXTURE} have it:"
    "${failures}\nIt says:\n  ${pushes}\nand of sizes: ${sizes}")
endif()
