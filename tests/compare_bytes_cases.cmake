# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks compare_bytes, which every output test relies on: two files pass
# only when their bytes are the same, and a difference that a looser
# comparison would miss (a CR, a blank, a missing line feed) fails and is
# described where it is. The sample is its own, not the report, so that a
# change to the report leaves this test alone.
#
#   cmake -DWORK_DIR=dir -P compare_bytes_cases.cmake
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")

if(NOT DEFINED WORK_DIR)
  message(FATAL_ERROR "compare_bytes_cases.cmake: WORK_DIR is not set")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "A first line: \nsecond\nthe end\n")
set(expected "${WORK_DIR}/expected")
file(WRITE "${expected}" "${sample}")
string(ASCII 13 cr)
string(ASCII 9 tab)
string(REPLACE "\n" "${cr}\n" crlf "${sample}")
string(REPLACE ": \n" ":\n" blank_lost "${sample}")
string(REPLACE ": \n" ":${tab}\n" tab_for_blank "${sample}")
string(REPLACE "second" "sec0nd" other_letter "${sample}")
string(REGEX REPLACE "\n$" "" no_last_newline "${sample}")
string(SUBSTRING "${sample}" 0 18 first18)
string(SUBSTRING "${sample}" 0 19 first19)

# case(NAME ACTUAL_TEXT [LIMIT n] [WHERE "offset O, line L, column C" SHOWN text]):
# the sample against ACTUAL_TEXT; without WHERE they must be the same,
# with it the description must name that place and show SHOWN.
set(failures "")
function(case name actual)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LIMIT;WHERE;SHOWN" "")
  set(file "${WORK_DIR}/${name}")
  file(WRITE "${file}" "${actual}")
  if(DEFINED arg_LIMIT)
    compare_bytes(difference "${expected}" "${file}" LIMIT ${arg_LIMIT})
  else()
    compare_bytes(difference "${expected}" "${file}")
  endif()
  set(problem "")
  if(NOT DEFINED arg_WHERE)
    if(NOT difference STREQUAL "")
      set(problem "should be the same, but:\n${difference}")
    endif()
  elseif(difference STREQUAL "")
    set(problem "should differ at byte ${arg_WHERE}, but passes as the same")
  else()
    string(FIND "${difference}" "first difference: byte ${arg_WHERE}\n" where)
    string(FIND "${difference}" "${arg_SHOWN}" shown)
    if(where EQUAL -1 OR shown EQUAL -1)
      set(problem "should name byte ${arg_WHERE} and show ${arg_SHOWN}:\n${difference}")
    endif()
  endif()
  if(problem)
    set(failures "${failures}${name}: ${problem}\n" PARENT_SCOPE)
  endif()
endfunction()

#    name             actual                      where, and what the actual line shows
case(same             "${sample}")
case(first_18         "${first18}"      LIMIT 18)
case(crlf             "${crlf}"         WHERE "offset 14, line 1, column 15"
                                        SHOWN "actual:   \"A·first·line:·\\r\\n\"")
case(blank_lost       "${blank_lost}"   WHERE "offset 13, line 1, column 14"
                                        SHOWN "actual:   \"A·first·line:\\n\"")
case(tab_for_blank    "${tab_for_blank}" WHERE "offset 13, line 1, column 14"
                                        SHOWN "actual:   \"A·first·line:\\t\\n\"")
case(other_letter     "${other_letter}" WHERE "offset 18, line 2, column 4"
                                        SHOWN "actual:   \"sec0nd\\n\"")
case(no_last_newline  "${no_last_newline}" WHERE "offset 29, line 3, column 8"
                                        SHOWN "actual:   \"the·end\" <end>")
case(extra_byte       "${sample}x"      WHERE "offset 30, line 4, column 1"
                                        SHOWN "actual:   \"x\" <end>")
case(empty            ""                WHERE "offset 0, line 1, column 1"
                                        SHOWN "actual:   \"\" <end>")
case(one_more         "${first19}"      LIMIT 18 WHERE "offset 18, line 2, column 4"
                                        SHOWN "actual:   \"seco\" <end>")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
