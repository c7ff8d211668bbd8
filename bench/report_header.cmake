# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Writes the C header that gives the floors the report, byte for byte, from
# the tests' fixture, so that the report lives in main.cpp and the fixture
# only:
#
#   cmake -DREPORT=tests/expected/report.txt -DOUTPUT=report.h -P report_header.cmake
#
# The header defines `report`, the report as a string literal, a line of the
# header for each of its lines: printable ASCII as it is, \ " and ? escaped
# (? so that no trigraph forms), a line feed as \n and every other byte in
# octal. sizeof report - 1 is the report's size.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var REPORT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "report_header.cmake: ${var} is not set")
  endif()
endforeach()
file(READ "${REPORT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "report_header.cmake: ${REPORT} is empty")
endif()
string(REGEX MATCHALL ".." bytes "${hex}")
set(literal "    \"")
set(last "")
foreach(byte IN LISTS bytes)
  # A new line of the header after each line of the report.
  if(last STREQUAL "0a")
    string(APPEND literal "\"\n    \"")
  endif()
  set(last ${byte})
  math(EXPR code "0x${byte}")
  if(byte STREQUAL "0a")
    string(APPEND literal "\\n")
  elseif(byte MATCHES "^(22|3f|5c)$")
    string(ASCII ${code} char)
    string(APPEND literal "\\${char}")
  elseif(code GREATER_EQUAL 32 AND code LESS 127)
    string(ASCII ${code} char)
    string(APPEND literal "${char}")
  else()
    # Three octal digits: an octal escape never takes more, so the next
    # character cannot join it.
    math(EXPR high "${code} / 64")
    math(EXPR middle "${code} / 8 % 8")
    math(EXPR low "${code} % 8")
    string(APPEND literal "\\${high}${middle}${low}")
  endif()
endforeach()
string(APPEND literal "\"")
file(WRITE "${OUTPUT}"
  "/* Made from the tests' expected report by bench/report_header.cmake: do not edit. */\n"
  "static const char report[] =\n${literal};\n")
