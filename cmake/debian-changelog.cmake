# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# CHANGELOG.md as a Debian changelog, for the .deb (cmake/cpack-debian.cmake)
# and for the release's checks (cmake/release-check.cmake):
#
#   stack_demo_debian_changelog(OUT_VAR MARKDOWN PACKAGE MAINTAINER DATE)
#
# Each dated entry ("## [VERSION] - YYYY-MM-DD") becomes an entry; its
# "### Kind" headings become items, with its list items below them; an
# entry without a date, such as [Unreleased], is left out. DATE is GNU
# date, which writes each entry's time as Debian has it (RFC 5322).
#
# CHANGELOG.md gives days only. An entry is dated at midnight UTC plus one
# second for each older entry of the same day, so that two releases on one
# day keep their order and the newest entry is newer than the one before,
# as dpkg and lintian (latest-changelog-entry-without-new-date) need; the
# day stays the one CHANGELOG.md gives.
include_guard(GLOBAL)

# stack_demo_next_line(TEXT_VAR LINE_VAR): moves the first line of TEXT_VAR
# into LINE_VAR. Lines are cut by hand rather than as a CMake list, so that
# semicolons and brackets in them stay as they are.
macro(stack_demo_next_line text_var line_var)
  string(FIND "${${text_var}}" "\n" _stack_demo_nl)
  if(_stack_demo_nl EQUAL -1)
    set(${line_var} "${${text_var}}")
    set(${text_var} "")
  else()
    string(SUBSTRING "${${text_var}}" 0 ${_stack_demo_nl} ${line_var})
    math(EXPR _stack_demo_nl "${_stack_demo_nl} + 1")
    string(SUBSTRING "${${text_var}}" ${_stack_demo_nl} -1 ${text_var})
  endif()
endmacro()

function(stack_demo_debian_changelog out markdown package maintainer date)
  # The days of the dated entries, newest first.
  string(REGEX MATCHALL "(^|\n)## \\[[^]\n]+\\] - [0-9]+-[0-9]+-[0-9]+" headings "${markdown}")
  set(days "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE ".* - " "" day "${heading}")
    list(APPEND days "${day}")
  endforeach()
  set(changelog "")
  set(trailer "")
  set(index 0)
  set(version "")
  while(NOT markdown STREQUAL "")
    stack_demo_next_line(markdown line)
    if(line MATCHES "^## \\[([^]]+)\\] - ([0-9]+-[0-9]+-[0-9]+)")
      set(version "${CMAKE_MATCH_1}")
      set(day "${CMAKE_MATCH_2}")
      # Older entries of the same day: that many seconds past midnight.
      set(seconds 0)
      list(LENGTH days count)
      math(EXPR next "${index} + 1")
      foreach(older RANGE ${next} ${count})
        if(older LESS count)
          list(GET days ${older} older_day)
          if(older_day STREQUAL day)
            math(EXPR seconds "${seconds} + 1")
          endif()
        endif()
      endforeach()
      math(EXPR index "${index} + 1")
      execute_process(COMMAND "${date}" -u -R -d "${day} 00:00:00 UTC + ${seconds} seconds"
        OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
        ERROR_VARIABLE errors)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "CHANGELOG.md: [${version}] has the date ${day}, which date "
          "cannot read: ${errors}")
      endif()
      string(APPEND changelog "${trailer}${package} (${version}) unstable; urgency=medium\n")
      set(trailer "\n -- ${maintainer}  ${stamp}\n\n")
    elseif(line MATCHES "^## ")
      set(version "")
    elseif(version AND line MATCHES "^### (.+)$")
      string(APPEND changelog "\n  * ${CMAKE_MATCH_1}:\n")
    elseif(version AND line MATCHES "^[-*] (.+)$")
      string(APPEND changelog "    - ${CMAKE_MATCH_1}\n")
    elseif(version AND line MATCHES "^  +(.+)$")
      string(APPEND changelog "      ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  set(${out} "${changelog}${trailer}" PARENT_SCOPE)
endfunction()
