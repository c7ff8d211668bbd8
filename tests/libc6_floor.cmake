# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# expect_libc6_floor(WHAT PROGRAM DEPENDS READELF DPKG): the Depends field
# DEPENDS of WHAT (a package, a build) has a libc6 floor that covers every
# glibc version PROGRAM needs, so that apt never installs it where its C
# library lacks one. Dated by a rule of this test's own, not the
# packaging's (libc6's symbols file): GLIBC_2.x comes with glibc 2.x, and
# GLIBC_ABI_DT_RELR, packed relative relocations, with glibc 2.36. The
# caller reads tools' output in the C locale (LC_ALL=C).
include_guard(GLOBAL)

function(expect_libc6_floor what program depends readelf dpkg)
  execute_process(COMMAND "${readelf}" -V -W "${program}" RESULT_VARIABLE status
    OUTPUT_VARIABLE info ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${readelf} -V ${program} failed (${status}): ${errors}")
  endif()
  string(REGEX MATCHALL "Name: GLIBC_[^ \n]+" needed "${info}")
  list(TRANSFORM needed REPLACE "^Name: " "")
  list(REMOVE_DUPLICATES needed)
  set(floor "")
  foreach(version IN LISTS needed)
    if(version STREQUAL "GLIBC_ABI_DT_RELR")
      set(release 2.36)
    elseif(version MATCHES "^GLIBC_([0-9]+(\\.[0-9]+)*)$")
      set(release "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${program} needs ${version}, which this test cannot date")
    endif()
    if(release VERSION_GREATER floor)
      set(floor "${release}")
    endif()
  endforeach()
  if(floor STREQUAL "")
    message(FATAL_ERROR "readelf -V finds no glibc version that ${program} needs:\n${info}")
  endif()
  list(JOIN needed ", " needed)
  if(NOT depends MATCHES "(^|, )libc6 \\(>= ([^)]+)\\)")
    message(FATAL_ERROR "${what}: the program needs glibc ${floor}, but Depends names no "
      "libc6 floor: \"${depends}\"")
  endif()
  set(depends_floor "${CMAKE_MATCH_2}")
  execute_process(COMMAND "${dpkg}" --compare-versions "${depends_floor}" ge "${floor}"
    RESULT_VARIABLE below)
  if(NOT below EQUAL 0)
    message(FATAL_ERROR "${what}: Depends has libc6 (>= ${depends_floor}), but the program "
      "needs glibc ${floor} (readelf -V: ${needed})")
  endif()
  message(STATUS "${what}: Depends: ${depends}; the program needs glibc ${floor} (${needed})")
endfunction()
