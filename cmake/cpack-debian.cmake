# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack pre-build script, for the Debian package: the staged tree becomes
# what Debian policy asks for: the license as a machine-readable copyright
# file, the changelog in Debian's format, changelog, manual page and the
# documents over 4 KiB compressed with gzip -9n (no name or time stamp, so
# that the same sources give the same bytes) and the documents' links made to
# follow them, the program without the sections that dh_strip also
# removes, and Depends with a libc6 floor that covers every glibc version the
# program needs.
include(${CMAKE_CURRENT_LIST_DIR}/glibc-floor.cmake)
# Every tool's output is read, and every file name sorted, as the C locale
# has them, whatever the builder's.
set(ENV{LC_ALL} C)

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_STACK_DEMO_DOCDIR}")
set(program "${root}/${CPACK_STACK_DEMO_PROGRAM}")
if(NOT CPACK_STACK_DEMO_PYTHON)
  message(FATAL_ERROR "The Debian package's changelog needs python3: "
    "${CPACK_STACK_DEMO_PYTHON_MISSING}")
endif()
foreach(tool GZIP DPKG_SHLIBDEPS READELF)
  if(NOT CPACK_STACK_DEMO_${tool})
    string(TOLOWER "${tool}" name)
    string(REPLACE "_" "-" name "${name}")
    message(FATAL_ERROR "The Debian package needs ${name}")
  endif()
endforeach()

# ---- copyright: LICENSE's copyright line and its text, in Debian's format ----
# Lines are cut by hand rather than as a CMake list, so that semicolons and
# brackets in them stay as they are.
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
file(READ "${doc}/LICENSE" license)
set(body "")
set(holder "")
while(NOT license STREQUAL "")
  stack_demo_next_line(license line)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder AND line STREQUAL "")
    string(APPEND body " .\n")
  elseif(holder)
    string(APPEND body " ${line}\n")
  endif()
endwhile()
string(REGEX REPLACE "^( \\.\n)+" "" body "${body}")
string(REGEX REPLACE "( \\.\n)+$" "" body "${body}")
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${body}")
file(REMOVE "${doc}/LICENSE")

# ---- changelog: CHANGELOG.md's dated entries in Debian's format (tools/changelog.py) ----
execute_process(COMMAND "${CPACK_STACK_DEMO_PYTHON}" -B "${CPACK_STACK_DEMO_CHANGELOG_TOOL}"
    debian "${doc}/CHANGELOG.md" "${CPACK_PACKAGE_NAME}" "${CPACK_PACKAGE_CONTACT}"
    "${doc}/changelog"
  RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Debian package's changelog cannot be made: ${errors}")
endif()
file(REMOVE "${doc}/CHANGELOG.md")

# ---- The documents compressed as dh_compress does: the changelog, the
# manual page and every document over 4 KiB; their links follow them ----
set(compressed "${doc}/changelog" "${root}/${CPACK_STACK_DEMO_MANDIR}/man1/stack-demo.1")
set(renames CHANGELOG.md=changelog.gz LICENSE=copyright)
foreach(name IN ITEMS README.md OUTPUT.md)
  file(SIZE "${doc}/${name}" size)
  if(size GREATER 4096)
    list(APPEND compressed "${doc}/${name}")
    list(APPEND renames "${name}=${name}.gz")
  endif()
endforeach()
execute_process(COMMAND "${CPACK_STACK_DEMO_PYTHON}" -B "${CPACK_STACK_DEMO_DOCLINKS_TOOL}"
    "${doc}" ${renames}
  RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Debian package's documents' links: ${errors}")
endif()
foreach(file IN LISTS compressed)
  execute_process(COMMAND "${CPACK_STACK_DEMO_GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The files written here rw-r--r--, as installed files are, whatever the umask.
file(GLOB written "${doc}/*.gz")
file(CHMOD "${doc}/copyright" ${written} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(CPACK_STACK_DEMO_STRIP)
  execute_process(COMMAND "${CPACK_STACK_DEMO_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
endif()

# ---- Depends: dpkg-shlibdeps's, with libc6 raised to the program's glibc floor ----
# dpkg-shlibdeps reads the package's name from a debian/control of its own.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control"
  "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(COMMAND "${CPACK_STACK_DEMO_DPKG_SHLIBDEPS}" -O "-e${program}"
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE status OUTPUT_VARIABLE substvars
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps ${program} failed (${status}):\n${substvars}${errors}")
endif()
set(depends "${CMAKE_MATCH_1}")
# The floor is dated by libc6's own symbols file, read with dpkg-query.
find_program(dpkg_query dpkg-query)
find_program(dpkg dpkg)
if(NOT dpkg_query OR NOT dpkg)
  message(FATAL_ERROR "The Debian package's libc6 floor needs dpkg-query and dpkg")
endif()
stack_demo_glibc_floor(floor "${CPACK_STACK_DEMO_READELF}" "${dpkg_query}" "${dpkg}" "${program}")
if(floor)
  if(depends MATCHES "(^|, )libc6 \\(>= ([^)]+)\\)")
    set(shlibdeps_floor "${CMAKE_MATCH_2}")
    execute_process(COMMAND "${dpkg}" --compare-versions "${floor}" gt "${shlibdeps_floor}"
      RESULT_VARIABLE lower)
    if(lower EQUAL 0)
      string(REPLACE "libc6 (>= ${shlibdeps_floor})" "libc6 (>= ${floor})" depends "${depends}")
    endif()
  elseif(depends STREQUAL "")
    set(depends "libc6 (>= ${floor})")
  else()
    string(APPEND depends ", libc6 (>= ${floor})")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
file(REMOVE_RECURSE "${work}")
