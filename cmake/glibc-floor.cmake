# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# stack_demo_glibc_floor(OUT READELF PROGRAM): the oldest glibc release that
# has every GLIBC_* version that PROGRAM needs (readelf's version needs), as
# "2.36"; empty if it needs none. dpkg-shlibdeps reads the symbols only, so
# a version without a symbol of its own, GLIBC_ABI_DT_RELR (packed relative
# relocations, glibc 2.36), escapes it; a GLIBC_ABI_* version this table does
# not date stops it.
include_guard(GLOBAL)

set(STACK_DEMO_GLIBC_ABI_DT_RELR 2.36)

function(stack_demo_glibc_floor out readelf program)
  execute_process(COMMAND "${readelf}" --version-info --wide "${program}"
    OUTPUT_VARIABLE info RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${readelf} --version-info ${program} failed (${status}): ${errors}")
  endif()
  string(FIND "${info}" "Version needs section" needs)
  set(floor "")
  if(NOT needs EQUAL -1)
    string(SUBSTRING "${info}" ${needs} -1 info)
    string(REGEX MATCHALL "Name: GLIBC_[A-Z0-9_.]+" versions "${info}")
    foreach(version IN LISTS versions)
      string(REGEX REPLACE "^Name: GLIBC_" "" version "${version}")
      if(version MATCHES "^ABI_")
        if(NOT DEFINED STACK_DEMO_GLIBC_${version})
          message(FATAL_ERROR "${program} needs GLIBC_${version}, which no glibc release is "
            "known to bring: add it to ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
        endif()
        set(version "${STACK_DEMO_GLIBC_${version}}")
      elseif(NOT version MATCHES "^[0-9]+(\\.[0-9]+)*$")
        message(FATAL_ERROR "${program}: cannot read the glibc version GLIBC_${version}")
      endif()
      if(floor STREQUAL "" OR version VERSION_GREATER floor)
        set(floor "${version}")
      endif()
    endforeach()
  endif()
  set(${out} "${floor}" PARENT_SCOPE)
endfunction()
