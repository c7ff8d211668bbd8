# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# stack_demo_glibc_floor(OUT READELF DPKG_QUERY DPKG PROGRAM): the oldest
# libc6 that has every version of glibc's libraries that PROGRAM needs
# (readelf's version needs), as Debian's own libc6 symbols file dates each
# version; empty if it needs none. dpkg-shlibdeps dates the symbols only, so
# a version without a symbol of its own, GLIBC_ABI_DT_RELR (packed relative
# relocations), escapes it. A needed version that the symbols file does not
# date, or no symbols file at all, stops it.
include_guard(GLOBAL)

function(stack_demo_glibc_floor out readelf dpkg_query dpkg program)
  # readelf's headings are read as the C locale writes them, not translated
  # (the rest of the CPack run that calls this keeps it).
  set(ENV{LC_ALL} C)
  # ---- What PROGRAM needs: each library's needed versions ----
  execute_process(COMMAND "${readelf}" --version-info --wide "${program}"
    OUTPUT_VARIABLE info RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${readelf} --version-info ${program} failed (${status}): ${errors}")
  endif()
  # The section's own lines are indented; the next section's heading is not.
  string(REGEX MATCH "Version needs section[^\n]*(\n [^\n]*)*" needs "${info}")
  # In order: "File: LIBRARY", then "Name: VERSION" for each version it needs.
  string(REGEX MATCHALL "(File|Name): [^ \n]+" items "${needs}")
  set(libraries "")
  set(pattern "")
  unset(library)
  foreach(item IN LISTS items)
    if(item MATCHES "^File: (.+)$")
      set(library "${CMAKE_MATCH_1}")
      list(APPEND libraries "${library}")
      set(needs_${library} "")
    elseif(item MATCHES "^Name: (.+)$" AND DEFINED library)
      list(APPEND needs_${library} "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" escaped "${CMAKE_MATCH_1}")
      string(APPEND pattern "|${escaped}")
    endif()
  endforeach()
  if(pattern STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()

  # ---- Debian's dates: the libc6 symbols file of the package's architecture ----
  execute_process(COMMAND "${dpkg}" --print-architecture OUTPUT_VARIABLE arch
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${dpkg} --print-architecture failed (${status}): ${errors}")
  endif()
  execute_process(COMMAND "${dpkg_query}" --control-path "libc6:${arch}" symbols
    OUTPUT_VARIABLE symbols OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    set(symbols "fails (${status}): ${errors}")
  elseif(symbols STREQUAL "" OR NOT EXISTS "${symbols}")
    set(symbols "names no file \"${symbols}\"")
  endif()
  if(NOT EXISTS "${symbols}")
    message(FATAL_ERROR "The libc6 floor of ${program} is read from Debian's libc6 symbols "
      "file, but ${dpkg_query} --control-path libc6:${arch} symbols ${symbols}")
  endif()
  # A library's heading ("libc.so.6 libc6 #MINVER#"), then its symbols; a
  # version itself is listed as " VERSION@VERSION LIBC6_VERSION".
  string(SUBSTRING "${pattern}" 1 -1 pattern)
  file(STRINGS "${symbols}" lines REGEX "^[^ #|*]|^ (${pattern})@")
  set(listed "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) ")
      set(library "${CMAKE_MATCH_1}")
      list(APPEND listed "${library}")
    elseif(line MATCHES "^ ([^@ ]+)@([^ ]+) ([^ ]+)" AND CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
      set(date_${library}_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
    endif()
  endforeach()

  # ---- The floor: the latest date of a needed version ----
  # Every library that libc6 ships counts, and glibc's own, libc.so.* and
  # the dynamic loader, must be among them.
  set(floor "")
  foreach(library IN LISTS libraries)
    list(FIND listed "${library}" index) # no IN_LIST: CPack runs this without policies
    if(index EQUAL -1)
      if(library MATCHES "^(libc\\.so|ld-linux|ld64\\.so|ld\\.so)")
        message(FATAL_ERROR "${program} needs ${library}, which ${symbols} does not list")
      endif()
      continue()
    endif()
    foreach(version IN LISTS needs_${library})
      if(NOT DEFINED date_${library}_${version})
        message(FATAL_ERROR "${program} needs ${version} of ${library}, which ${symbols} "
          "does not date: no libc6 is known to have it")
      endif()
      set(date "${date_${library}_${version}}")
      if(NOT floor STREQUAL "")
        execute_process(COMMAND "${dpkg}" --compare-versions "${date}" gt "${floor}"
          RESULT_VARIABLE later)
      endif()
      if(floor STREQUAL "" OR later EQUAL 0)
        set(floor "${date}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${floor}" PARENT_SCOPE)
endfunction()
