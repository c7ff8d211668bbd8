# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# report_layout(FILE) reads the expected report, byte for byte, and sets in
# the caller's scope:
#   report_size   its size in bytes
#   cuts          the names of the write-error tests' cut points, and for
#                 each NAME, cut_NAME, the number of bytes it lets through:
#                   before_report     0
#                   after_line1       the end of the first line
#                   inside_line       half-way through the second line
#                   before_last_line  the start of the last line, which the
#                                     program's final flush writes
#                   one_short         one byte short of the whole report
# It fails if the report has fewer than three lines or does not end in a
# line feed, as then the cuts would not be where their names say.
function(report_layout file)
  file(READ "${file}" report_hex HEX)
  string(REGEX MATCHALL ".." report_bytes "${report_hex}")
  list(LENGTH report_bytes report_size)
  set(line_starts "")
  set(offset 0)
  set(previous "")
  # Each line starts at 0 or after a line feed.
  foreach(byte IN LISTS report_bytes)
    if(offset EQUAL 0 OR previous STREQUAL "0a")
      list(APPEND line_starts ${offset})
    endif()
    set(previous ${byte})
    math(EXPR offset "${offset} + 1")
  endforeach()
  list(LENGTH line_starts report_lines)
  if(report_lines LESS 3 OR NOT previous STREQUAL "0a")
    message(FATAL_ERROR "${file}: the tests need a report of three or more lines, "
                        "each ending in a line feed")
  endif()
  list(GET line_starts 1 cut_after_line1)
  list(GET line_starts 2 line3_start)
  math(EXPR cut_inside_line "(${cut_after_line1} + ${line3_start}) / 2")
  list(GET line_starts -1 cut_before_last_line)
  math(EXPR cut_one_short "${report_size} - 1")
  set(cuts before_report after_line1 inside_line before_last_line one_short)
  set(cut_before_report 0)
  set(previous_cut -1)
  foreach(cut IN LISTS cuts)
    if(NOT cut_${cut} GREATER previous_cut OR NOT cut_inside_line LESS line3_start)
      message(FATAL_ERROR "${file}: its lines are too short for the cut tests")
    endif()
    set(previous_cut ${cut_${cut}})
  endforeach()
  message(VERBOSE "The report: ${report_size} bytes in ${report_lines} lines")
  set(report_size ${report_size} PARENT_SCOPE)
  set(cuts "${cuts}" PARENT_SCOPE)
  foreach(cut IN LISTS cuts)
    set(cut_${cut} ${cut_${cut}} PARENT_SCOPE)
  endforeach()
endfunction()
