# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Says whether a release of VERSION can be cut from SOURCE_DIR, and stops,
# saying why and what to do, where it cannot:
#
#   cmake -DSOURCE_DIR=dir -DVERSION=x.y.z -DPACKAGE=stack-demo
#         -DMAINTAINER="Name <address>" [-DGIT=git] -P release-check.cmake
#
# - the tree has no uncommitted change and no untracked file: the source
#   archive holds HEAD and the packages are built from the tree, so both
#   hold the same only then;
# - CHANGELOG.md's top entry is VERSION;
# - the .deb's changelog, made from CHANGELOG.md as the .deb makes it,
#   starts with VERSION (dpkg-parsechangelog reads it), and its newest
#   entry is newer than the one before, as lintian requires.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake")

foreach(setting SOURCE_DIR VERSION PACKAGE MAINTAINER)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "release-check.cmake needs -D${setting}=...")
  endif()
endforeach()
if(NOT GIT)
  find_program(GIT git)
endif()
find_program(DATE date)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT GIT OR NOT DATE OR NOT DPKG_PARSECHANGELOG)
  message(FATAL_ERROR "A release needs git, date and dpkg-parsechangelog "
    "(on Debian: apt-get install git coreutils dpkg-dev)")
endif()

# refuse(WHAT TO_DO...): the release stops here.
function(refuse what)
  string(JOIN "" to_do ${ARGN})
  message(FATAL_ERROR "No release of ${VERSION}: ${what}\n${to_do}")
endfunction()

# ---- The tree is the commit ----
if(NOT EXISTS "${SOURCE_DIR}/.git")
  refuse("${SOURCE_DIR} is not a git checkout."
    "A release is cut from a checkout of the commit to release, whose git archive is its "
    "source archive.")
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=normal
  RESULT_VARIABLE status OUTPUT_VARIABLE changes ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  refuse("git status fails in ${SOURCE_DIR} (${status}):\n${errors}" "Fix the checkout first.")
endif()
if(NOT changes STREQUAL "")
  refuse("the tree has uncommitted changes or untracked files (git status):\n${changes}"
    "The source archive holds the commit only, and the packages are built from the tree: "
    "commit what belongs to the release (a version bump, its CHANGELOG.md entry), remove or "
    "ignore the rest, and cut it again.")
endif()

# ---- CHANGELOG.md's top entry ----
file(READ "${SOURCE_DIR}/CHANGELOG.md" markdown)
string(REGEX MATCH "(^|\n)## [^\n]*" top "${markdown}")
string(STRIP "${top}" top)
string(REPLACE "." "\\." version_regex "${VERSION}")
if(NOT top MATCHES "^## \\[${version_regex}\\]")
  refuse("CHANGELOG.md's top entry is \"${top}\", not ${VERSION}, the version in CMakeLists.txt."
    "Add the entry \"## [${VERSION}] - YYYY-MM-DD\" at the top of CHANGELOG.md, with the "
    "release's changes (or set the version in CMakeLists.txt), commit, and cut it again.")
endif()

# ---- The .deb's changelog ----
stack_demo_debian_changelog(changelog "${markdown}" "${PACKAGE}" "${MAINTAINER}" "${DATE}")
string(RANDOM LENGTH 8 tag)
set(file "${CMAKE_CURRENT_BINARY_DIR}/release-check-${tag}.changelog")
file(WRITE "${file}" "${changelog}")
# The two newest entries, one paragraph each.
execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${file}" --format rfc822 --count 2
  -S Version OUTPUT_VARIABLE versions ERROR_VARIABLE errors)
execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${file}" --format rfc822 --count 2
  -S Timestamp OUTPUT_VARIABLE stamps ERROR_QUIET)
file(REMOVE "${file}")
string(REGEX REPLACE "\n.*" "" first "${versions}")
if(NOT first STREQUAL VERSION)
  string(CONCAT what "the .deb's changelog would start with \"${first}\", not ${VERSION}: "
    "CHANGELOG.md's top entry is \"${top}\", without a date it can read.${errors}")
  refuse("${what}" "Date the entry as \"## [${VERSION}] - YYYY-MM-DD\", commit, and cut it again.")
endif()
string(REGEX MATCHALL "[0-9]+" stamps "${stamps}")
list(LENGTH stamps count)
if(count EQUAL 2)
  list(GET stamps 0 newest)
  list(GET stamps 1 previous)
  if(NOT newest GREATER previous)
    string(REGEX MATCHALL "(^|\n)## [^\n]*" entries "${markdown}")
    list(GET entries 1 previous_entry)
    string(STRIP "${previous_entry}" previous_entry)
    string(CONCAT what "CHANGELOG.md's top entry \"${top}\" is not dated after the entry "
      "below it, \"${previous_entry}\", and lintian refuses a .deb whose newest entry is not "
      "newer than the one before.")
    refuse("${what}" "Date the entry on the day of the release, commit, and cut it again.")
  endif()
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --verify HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "A release of ${VERSION} can be cut: the tree is commit ${commit}, and "
  "CHANGELOG.md's top entry is \"${top}\"")
