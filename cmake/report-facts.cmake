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
#     STACK_DEMO_REPORT_LINES  the report's lines, in words ("five")
#     STACK_DEMO_REPORT_SIZE   its bytes with LF line ends, as the fixture
#     STACK_DEMO_REPORT_SIZE_CRLF  with CR LF, as Windows writes it
#     STACK_DEMO_FACTS_UNREADABLE  "" or, where main.cpp's run cannot be
#                              read so, why; the pushes are then "(unknown)"
# The pushes are main.cpp's lines "stack.push_front(...);" with a string
# literal in them, the pops its lines "stack.pop_front();". A changed
# main.cpp never stops configure: its caller says why the words are missing,
# and the checks of the prose fail until they can be read.
include_guard(GLOBAL)

function(stack_demo_report_facts main_cpp fixture)
  set(words one two three four five six seven eight nine ten)
  file(STRINGS "${main_cpp}" pushes REGEX "^[ \t]*stack\\.push_front\\(.*\"[^\"]*\".*\\);")
  file(STRINGS "${main_cpp}" pops REGEX "^[ \t]*stack\\.pop_front\\(\\);")
  # Any other push or pop in code, not in a comment, is one that the words would miss.
  file(STRINGS "${main_cpp}" any_pushes
       REGEX "^[ \t]*([^/ \t]|/[^/]).*(push_front|emplace_front|\\.push\\(|\\.emplace\\()")
  file(STRINGS "${main_cpp}" any_pops REGEX "^[ \t]*([^/ \t]|/[^/]).*(pop_front|\\.pop\\()")
  list(LENGTH pushes push_count)
  list(LENGTH pops pop_count)
  list(LENGTH any_pushes any_push_count)
  list(LENGTH any_pops any_pop_count)
  set(unreadable "")
  if(push_count EQUAL 0 OR pop_count EQUAL 0)
    string(CONCAT unreadable "${main_cpp} has no line \"stack.push_front(...\"TEXT\"...)\" "
      "or \"stack.pop_front()\"")
  elseif(NOT push_count EQUAL any_push_count OR NOT pop_count EQUAL any_pop_count)
    string(CONCAT unreadable "${main_cpp} pushes or pops otherwise than by lines "
      "\"stack.push_front(...\"TEXT\"...)\" and \"stack.pop_front()\"")
  endif()
  if(unreadable)
    # Words that no page may ship with: the package checks look for them.
    set(pushes "\"(unknown)\"")
  endif()
  set(STACK_DEMO_FACTS_UNREADABLE "${unreadable}" PARENT_SCOPE)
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

  if(unreadable)
    set(push_word "(unknown)")
    set(pop_word "(unknown)")
    set(times "(unknown)")
  endif()
  set(STACK_DEMO_PUSHES "${plain}" PARENT_SCOPE)
  set(STACK_DEMO_PUSHES_CODE "${code}" PARENT_SCOPE)
  set(STACK_DEMO_PUSH_COUNT "${push_word}" PARENT_SCOPE)
  set(STACK_DEMO_POPS "${pop_word}" PARENT_SCOPE)
  set(STACK_DEMO_POPS_TIMES "${times}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_LINES "${line_word}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_SIZE "${size}" PARENT_SCOPE)
  set(STACK_DEMO_REPORT_SIZE_CRLF "${size_crlf}" PARENT_SCOPE)
endfunction()
