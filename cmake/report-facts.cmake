# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What a run does, as words, read from the program and the tests' fixture,
# for the text that describes it: the manual page and the .deb's
# Description are made from it, and tests/check_prose.cmake checks the
# committed prose against it.
#
#   stack_demo_report_facts(MAIN_CPP FIXTURE) sets, in the caller's scope:
#     STACK_DEMO_PUSHES        the pushed strings, as "A, B, C and D"
#     STACK_DEMO_PUSHES_CODE   the same as code, "`A`, `B`, `C` and `D`"
#     STACK_DEMO_PUSH_COUNT    how many, in words ("four")
#     STACK_DEMO_POPS          how many pops, in words ("two")
#     STACK_DEMO_POPS_TIMES    the same as "once", "twice", "three times"...
#     STACK_DEMO_PUSH_NUMBER, STACK_DEMO_POP_NUMBER  the pushes and pops in digits
#     STACK_DEMO_STATES        the list after each, top first, as
#                              "`[]`, `[A]`, ..., `[B A]`"
#     STACK_DEMO_REPORT_LINES  the report's lines, in words ("five")
#     STACK_DEMO_REPORT_SIZE   its bytes with LF line ends, as the fixture
#     STACK_DEMO_REPORT_SIZE_CRLF  with CR LF, as Windows writes it
# The pushes are main.cpp's lines "stack.push_front(...);" with a string
# literal in them, the pops its lines "stack.pop_front();".
include_guard(GLOBAL)

function(stack_demo_report_facts main_cpp fixture)
  set(words one two three four five six seven eight nine ten)
  file(STRINGS "${main_cpp}" pushes REGEX "^[ \t]*stack\\.push_front\\(.*\"[^\"]*\".*\\);")
  file(STRINGS "${main_cpp}" pops REGEX "^[ \t]*stack\\.pop_front\\(\\);")
  list(LENGTH pushes push_count)
  list(LENGTH pops pop_count)
  if(push_count EQUAL 0 OR pop_count EQUAL 0)
    message(FATAL_ERROR "${main_cpp}: no line \"stack.push_front(...\"TEXT\"...);\" or "
      "\"stack.pop_front();\" found, which the manual page and the package's description "
      "are made from")
  endif()
  set(strings "")
  foreach(line IN LISTS pushes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" text "${line}")
    list(APPEND strings "${text}")
  endforeach()
  foreach(form plain code)
    set(quoted "${strings}")
    if(form STREQUAL "code")
      list(TRANSFORM quoted PREPEND "`")
      list(TRANSFORM quoted APPEND "`")
    endif()
    list(POP_BACK quoted last)
    if(quoted)
      list(JOIN quoted ", " joined)
      set(joined "${joined} and ${last}")
    else()
      set(joined "${last}")
    endif()
    set(${form} "${joined}")
  endforeach()

  file(READ "${fixture}" report)
  string(LENGTH "${report}" size)
  string(REGEX MATCHALL "\n" line_ends "${report}")
  list(LENGTH line_ends lines)
  math(EXPR size_crlf "${size} + ${lines}")

  # number_word(OUT_VAR N): one to ten in words, larger numbers in digits.
  function(number_word out n)
    if(n GREATER 0 AND n LESS_EQUAL 10)
      math(EXPR index "${n} - 1")
      list(GET words ${index} word)
    else()
      set(word "${n}")
    endif()
    set(${out} "${word}" PARENT_SCOPE)
  endfunction()
  number_word(push_word ${push_count})
  number_word(pop_word ${pop_count})
  number_word(line_word ${lines})
  if(pop_count EQUAL 1)
    set(times once)
  elseif(pop_count EQUAL 2)
    set(times twice)
  else()
    set(times "${pop_word} times")
  endif()

  set(STACK_DEMO_PUSHES "${plain}" PARENT_SCOPE)
  set(STACK_DEMO_PUSHES_CODE "${code}" PARENT_SCOPE)
  set(STACK_DEMO_PUSH_COUNT "${push_word}" PARENT_SCOPE)
  set(STACK_DEMO_POPS "${pop_word}" PARENT_SCOPE)
  set(STACK_DEMO_POPS_TIMES "${times}" PARENT_SCOPE)
  # The states, from the pushes and pops in the order main.cpp makes them.
  file(STRINGS "${main_cpp}" operations
       REGEX "^[ \t]*stack\\.(push_front\\(.*\"[^\"]*\".*\\)|pop_front\\(\\));")
  set(state "")
  set(states "`[]`")
  foreach(operation IN LISTS operations)
    if(operation MATCHES "pop_front")
      list(POP_FRONT state)
    else()
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" text "${operation}")
      list(PREPEND state "${text}")
    endif()
    list(JOIN state " " contents)
    string(APPEND states ", `[${contents}]`")
  endforeach()
  set(STACK_DEMO_STATES "${states}" PARENT_SCOPE)
  set(STACK_DEMO_PUSH_NUMBER "${push_count}" PARENT_SCOPE)
  set(STACK_DEMO_POP_NUMBER "${pop_count}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_LINES "${line_word}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_SIZE "${size}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_SIZE_CRLF "${size_crlf}" PARENT_SCOPE)
endfunction()
