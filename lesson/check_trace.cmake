# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What the lesson page's trace means, whatever its exact stops:
#
#   cmake -DTRACE=trace.json -DMAIN_CPP=main.cpp -DPROGRAM=stack-demo
#         -DWORK_DIR=dir -P check_trace.cmake
#
# the list holds [] (once constructed) and then, in order, what each of
# MAIN_CPP's lines "stack.push_front(...\"TEXT\"...);" and
# "stack.pop_front();" leaves in it: for this program [A], [B A], [C B A],
# [D C B A], [C B A] and [B A], with every other stop showing one of those
# again; its ring is whole at every stop (each link read back from the
# addresses, the stored size the count of nodes); and the output at the last
# stop is byte for byte a plain run's of PROGRAM.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/compare_bytes.cmake")

# The states that main.cpp's pushes and pops give, top first.
file(STRINGS "${MAIN_CPP}" operations
     REGEX "^[ \t]*stack\\.(push_front\\(.*\"[^\"]*\".*|pop_front\\(\\));")
set(state "")
set(expected "[]")
foreach(operation IN LISTS operations)
  if(operation MATCHES "pop_front")
    list(POP_FRONT state)
  else()
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" text "${operation}")
    list(PREPEND state "${text}")
  endif()
  list(JOIN state " " contents)
  list(APPEND expected "[${contents}]")
endforeach()
if(NOT EXISTS "${TRACE}")
  # The build left the page out; its log says why, first.
  get_filename_component(dir "${TRACE}" DIRECTORY)
  set(why "")
  if(EXISTS "${dir}/trace.log")
    file(STRINGS "${dir}/trace.log" why LIMIT_COUNT 1)
  endif()
  message(FATAL_ERROR "${TRACE} was not made: ${why}")
endif()
file(READ "${TRACE}" trace)
string(JSON count LENGTH "${trace}" steps)
if(count EQUAL 0)
  message(FATAL_ERROR "${TRACE} has no steps")
endif()
set(seen "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON line GET "${trace}" steps ${i} line)
  set(where "step ${i} (line ${line})")
  string(JSON type TYPE "${trace}" steps ${i} list)
  if(type STREQUAL "NULL")
    continue()
  endif()
  string(JSON list GET "${trace}" steps ${i} list)
  string(JSON header GET "${list}" address)
  string(JSON size GET "${list}" size)
  string(JSON nodes LENGTH "${list}" nodes)
  if(NOT size EQUAL nodes)
    message(FATAL_ERROR "${where}: the stored size is ${size}, but ${nodes} nodes are listed")
  endif()
  # Walk the ring from the header: each one's next is the following one,
  # whose prev leads back; the last node's next is the header.
  set(addresses "${header}")
  set(values "")
  if(nodes GREATER 0)
    math(EXPR last_node "${nodes} - 1")
    foreach(n RANGE ${last_node})
      string(JSON address GET "${list}" nodes ${n} address)
      string(JSON value GET "${list}" nodes ${n} value)
      list(APPEND addresses "${address}")
      list(APPEND values "${value}")
    endforeach()
  endif()
  list(APPEND addresses "${header}")
  list(LENGTH addresses ends)
  math(EXPR last_link "${ends} - 2")
  math(EXPR back_to_header "${ends} - 1")
  foreach(n RANGE ${last_link})
    math(EXPR following "${n} + 1")
    list(GET addresses ${n} from)
    list(GET addresses ${following} to)
    if(n EQUAL 0)
      string(JSON next GET "${list}" next)
    else()
      math(EXPR node "${n} - 1")
      string(JSON next GET "${list}" nodes ${node} next)
    endif()
    if(following EQUAL back_to_header)
      string(JSON prev GET "${list}" prev)
    else()
      string(JSON prev GET "${list}" nodes ${n} prev)
    endif()
    if(NOT next STREQUAL to OR NOT prev STREQUAL from)
      message(FATAL_ERROR "${where}: broken ring: ${from}'s next is ${next} and ${to}'s prev "
                          "is ${prev}, expected ${to} and ${from}")
    endif()
  endforeach()
  list(JOIN values " " contents)
  set(contents "[${contents}]")
  list(LENGTH seen seen_count)
  if(seen_count EQUAL 0 OR NOT contents STREQUAL "${last_contents}")
    list(APPEND seen "${contents}")
    set(last_contents "${contents}")
  endif()
endforeach()
if(NOT seen STREQUAL expected)
  list(JOIN seen " " seen)
  list(JOIN expected " " expected)
  message(FATAL_ERROR "The list went through ${seen}\nexpected ${expected}")
endif()

# The output so far at the last stop, against a plain run.
file(MAKE_DIRECTORY "${WORK_DIR}")
string(JSON output GET "${trace}" steps ${last} output)
file(WRITE "${WORK_DIR}/traced.txt" "${output}")
execute_process(COMMAND "${PROGRAM}" OUTPUT_FILE "${WORK_DIR}/plain.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with status ${status}")
endif()
compare_bytes(difference "${WORK_DIR}/plain.txt" "${WORK_DIR}/traced.txt")
if(difference)
  message(FATAL_ERROR "The output at the last stop is not a plain run's (expected: the plain "
                      "run, actual: the trace):\n${difference}")
endif()
message(STATUS "The trace's ${count} steps hold the list as expected, and its output is a plain run's")
