# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# compare_bytes(RESULT_VAR EXPECTED_FILE ACTUAL_FILE [LIMIT n]) compares two
# files byte for byte (with LIMIT, ACTUAL_FILE against only the first n bytes
# of EXPECTED_FILE). It sets RESULT_VAR to "" when they are the same, and
# otherwise to a description of the first difference, for a person to read:
#
#   expected 105 bytes, got 105
#   first difference: byte offset 60, line 3, column 20
#   expected: "The·top·element·is·D\n"
#   actual:   "The·top·element·is·E\n"
#                                 ^
#   (· is a space; \n \r \t \0 \\ and \xNN are bytes as in C)
#
# The line shown is the one that holds the first difference, around it if the
# line is long; <end> marks where a file ends. Offsets count from 0, lines
# and columns from 1. Every line of the description starts with two blanks.
include_guard(GLOBAL)

# How many bytes of a long line are shown on each side of the difference.
set(compare_bytes_context 40)

# _compare_bytes_render(OUT_VAR WIDTH_VAR HEX): the bytes in HEX (lowercase
# pairs) as visible text, and in WIDTH_VAR its width in columns.
function(_compare_bytes_render out width_out hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(text "")
  set(width 0)
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    if(byte STREQUAL "20")
      set(shown "·")
    elseif(byte STREQUAL "5c")
      set(shown "\\\\")
    elseif(byte STREQUAL "0a")
      set(shown "\\n")
    elseif(byte STREQUAL "0d")
      set(shown "\\r")
    elseif(byte STREQUAL "09")
      set(shown "\\t")
    elseif(byte STREQUAL "00")
      set(shown "\\0")
    elseif(code GREATER 32 AND code LESS 127)
      string(ASCII ${code} shown)
    else()
      set(shown "\\x${byte}")
    endif()
    string(APPEND text "${shown}")
    # "·" is one column, though two bytes in UTF-8.
    if(byte STREQUAL "20")
      math(EXPR width "${width} + 1")
    else()
      string(LENGTH "${shown}" length)
      math(EXPR width "${width} + ${length}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
  set(${width_out} ${width} PARENT_SCOPE)
endfunction()

# _compare_bytes_show(OUT_VAR CARET_VAR LABEL HEX START OFFSET): one line of the
# description: LABEL and HEX's bytes from START up to and including the line
# feed that ends the line (or HEX's end), cut to the context around OFFSET;
# in CARET_VAR the column, from 0, at which OFFSET's byte is shown.
function(_compare_bytes_show out caret_out label hex start offset)
  string(LENGTH "${hex}" size)
  math(EXPR size "${size} / 2")
  # The line's end: after its line feed, or the data's end.
  math(EXPR from "${start} * 2")
  string(SUBSTRING "${hex}" ${from} -1 rest)
  string(REGEX MATCHALL ".." rest_bytes "${rest}")
  list(FIND rest_bytes "0a" newline)
  if(newline EQUAL -1)
    set(stop ${size})
  else()
    math(EXPR stop "${start} + ${newline} + 1")
  endif()
  # Long lines are shown around the difference only.
  set(before "")
  set(after "")
  math(EXPR first "${offset} - ${compare_bytes_context}")
  if(first GREATER start)
    set(start ${first})
    set(before "...")
  endif()
  math(EXPR last "${offset} + ${compare_bytes_context}")
  if(last LESS stop)
    set(stop ${last})
    set(after "...")
  elseif(stop EQUAL size)
    set(after " <end>")
  endif()
  math(EXPR from "${start} * 2")
  math(EXPR length "(${offset} - ${start}) * 2")
  string(SUBSTRING "${hex}" ${from} ${length} head)
  math(EXPR from "${offset} * 2")
  math(EXPR length "(${stop} - ${offset}) * 2")
  string(SUBSTRING "${hex}" ${from} ${length} tail)
  _compare_bytes_render(head_text head_width "${head}")
  _compare_bytes_render(tail_text tail_width "${tail}")
  set(${out} "  ${label}${before}\"${head_text}${tail_text}\"${after}\n" PARENT_SCOPE)
  string(LENGTH "  ${label}${before}\"" caret)
  math(EXPR caret "${caret} + ${head_width}")
  set(${caret_out} ${caret} PARENT_SCOPE)
endfunction()

function(compare_bytes result expected_file actual_file)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "LIMIT" "")
  if(DEFINED arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "compare_bytes: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(file IN ITEMS "${expected_file}" "${actual_file}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      set(${result} "  ${file} is not there: nothing to compare\n" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(NOT DEFINED arg_LIMIT)
    file(READ "${expected_file}" want HEX)
  elseif(arg_LIMIT GREATER 0)
    file(READ "${expected_file}" want LIMIT ${arg_LIMIT} HEX)
  else()
    # LIMIT 0 would read the whole file.
    set(want "")
  endif()
  file(READ "${actual_file}" got HEX)
  if(want STREQUAL got)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()

  string(LENGTH "${want}" want_size)
  string(LENGTH "${got}" got_size)
  math(EXPR want_size "${want_size} / 2")
  math(EXPR got_size "${got_size} / 2")
  # The longest common prefix, by halving: its length is the offset of the
  # first byte that differs (or that one file has and the other lacks).
  set(low 0)
  if(want_size LESS got_size)
    set(high ${want_size})
  else()
    set(high ${got_size})
  endif()
  while(low LESS high)
    math(EXPR middle "(${low} + ${high} + 1) / 2")
    math(EXPR length "${middle} * 2")
    string(SUBSTRING "${want}" 0 ${length} want_head)
    string(SUBSTRING "${got}" 0 ${length} got_head)
    if(want_head STREQUAL got_head)
      set(low ${middle})
    else()
      math(EXPR high "${middle} - 1")
    endif()
  endwhile()
  set(offset ${low})

  # Before the offset both files are the same: the line starts at the same
  # byte in both.
  math(EXPR length "${offset} * 2")
  string(SUBSTRING "${want}" 0 ${length} same)
  string(REGEX MATCHALL ".." same_bytes "${same}")
  set(newlines ${same_bytes})
  list(FILTER newlines INCLUDE REGEX "^0a$")
  list(LENGTH newlines line)
  math(EXPR line "${line} + 1")
  list(REVERSE same_bytes)
  list(FIND same_bytes "0a" back)
  if(back EQUAL -1)
    set(line_start 0)
  else()
    math(EXPR line_start "${offset} - ${back}")
  endif()
  math(EXPR column "${offset} - ${line_start} + 1")

  # Both lines start alike up to the offset, so the caret fits under both.
  _compare_bytes_show(want_line caret "expected: " "${want}" ${line_start} ${offset})
  _compare_bytes_show(got_line caret "actual:   " "${got}" ${line_start} ${offset})
  string(REPEAT " " ${caret} indent)
  set(sizes "expected ${want_size} bytes, got ${got_size}")
  if(DEFINED arg_LIMIT AND want_size EQUAL arg_LIMIT)
    set(sizes "expected the first ${want_size} bytes, got ${got_size}")
  elseif(DEFINED arg_LIMIT)
    set(sizes
      "expected ${want_size} bytes (the file holds fewer than ${arg_LIMIT}), got ${got_size}")
  endif()
  string(CONCAT text
    "  ${sizes}\n"
    "  first difference: byte offset ${offset}, line ${line}, column ${column}\n"
    "${want_line}${got_line}${indent}^\n"
    "  (· is a space; \\n \\r \\t \\0 \\\\ and \\xNN are bytes as in C)\n")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
