# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Says whether a release of VERSION can be cut from SOURCE_DIR, and stops,
# saying why and what to do, where it cannot:
#
#   cmake -DSOURCE_DIR=dir -DVERSION=x.y.z -DPACKAGE=stack-demo
#         -DMAINTAINER="Name <address>" [-DREAL=ON] [-DGIT=git] -P release-check.cmake
#
# - no CHANGELOG.md entry is dated after today (in the time zone that
#   reaches a day first, so that no maintainer's today is refused);
# - the tree has no uncommitted change and no untracked file: the source
#   archive holds HEAD and the packages are built from the tree, so both
#   hold the same only then;
# - CHANGELOG.md's top entry is VERSION, and no entry below it is: a
#   version is released once (the advice names the next free version);
# - the .deb's changelog, made from CHANGELOG.md as the .deb makes it,
#   starts with VERSION (dpkg-parsechangelog reads it), and its newest
#   entry is newer than the one before, as lintian requires; no line of it
#   is too long for lintian;
# - the tag vVERSION, where it exists, is at HEAD.
#
# Without REAL it checks a dry run, which CI makes between releases: an
# "## [Unreleased]" top entry is checked as the next release, the version
# that tools/changelog.py next gives, dated today (release_version, which
# cmake/release-make.cmake then makes); the entry below it must be VERSION,
# and a tag of VERSION at another commit (the last release's, before the
# version is bumped) is only noted; without one, that is VERSION built
# again from a later commit.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/python.cmake")
# git's and dpkg-parsechangelog's output read as the C locale writes it.
set(ENV{LC_ALL} C)
set(changelog_tool "${CMAKE_CURRENT_LIST_DIR}/../tools/changelog.py")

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
if(NOT GIT OR NOT DATE OR NOT DPKG_PARSECHANGELOG OR NOT STACK_DEMO_PYTHON)
  message(FATAL_ERROR "A release needs git, date, dpkg-parsechangelog and Python 3.9 or later "
    "(on Debian: apt-get install git coreutils dpkg-dev python3)")
endif()

# refuse(WHAT TO_DO...): the release stops here.
function(refuse what)
  string(JOIN "" to_do ${ARGN})
  message(FATAL_ERROR "No release of ${VERSION}: ${what}\n${to_do}")
endfunction()
# real_only(WHAT TO_DO...): the real release stops here; a dry run says that it would.
function(real_only what)
  if(REAL)
    refuse("${what}" ${ARGN})
  endif()
  message(STATUS "Dry run: a real release of ${VERSION} would stop here: ${what}")
endfunction()

# ---- CHANGELOG.md's dates ----
# First, as it needs no build: a date that no time zone has reached yet. The
# first day to begin is that of UTC+14.
if(NOT EXISTS "${SOURCE_DIR}/CHANGELOG.md")
  refuse("${SOURCE_DIR} has no CHANGELOG.md." "Add it, with the release's entry at the top.")
endif()
# CHANGELOG.md's entries, newest first, from tools/changelog.py, and the
# first version free for the release.
foreach(command IN ITEMS "json;entries" "next;next")
  list(GET command 1 out)
  list(GET command 0 command)
  set(version "")
  if(command STREQUAL "next")
    set(version "${VERSION}")
  endif()
  execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${changelog_tool}" ${command}
      "${SOURCE_DIR}/CHANGELOG.md" ${version}
    OUTPUT_VARIABLE ${out} RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 30
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    refuse("${errors}" "Fix CHANGELOG.md, commit, and cut it again.")
  endif()
endforeach()
string(JSON count LENGTH "${entries}")
execute_process(COMMAND "${DATE}" -u -d "+14 hours" +%Y-%m-%d OUTPUT_VARIABLE today
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(index 0)
while(index LESS count)
  string(JSON day GET "${entries}" ${index} date)
  string(JSON heading GET "${entries}" ${index} heading)
  if(day STRGREATER today)
    string(CONCAT what "CHANGELOG.md dates an entry after today (${today} where the day "
      "begins first): \"${heading}\".")
    refuse("${what}" "Date it on the day of the release, commit, and cut it again.")
  endif()
  math(EXPR index "${index} + 1")
endwhile()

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
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --verify HEAD^{commit}
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# ---- CHANGELOG.md's top entry ----
# entry(INDEX): top and top_version, the entry at INDEX ("" past the end).
macro(entry index)
  set(top "")
  set(top_version "")
  if(${index} LESS count)
    string(JSON top GET "${entries}" ${index} heading)
    string(JSON top_version GET "${entries}" ${index} version)
  endif()
endmacro()
set(top_index 0)
entry(${top_index})
set(unreleased FALSE)
set(release_version "${VERSION}")
if(top_version STREQUAL "Unreleased")
  set(unreleased TRUE)
  set(set_version "")
  if(NOT next STREQUAL VERSION)
    set(set_version " and set the version in CMakeLists.txt to ${next}")
  endif()
  real_only("CHANGELOG.md's top entry is \"${top}\", not ${VERSION}."
    "Rename it \"## [${next}] - YYYY-MM-DD\", the day of the release${set_version}, "
    "commit, and cut it again.")
  # The dry run checks it as the next release, and the entry below it as VERSION's.
  set(release_version "${next}")
  set(top_index 1)
  entry(${top_index})
endif()
if(NOT top_version STREQUAL VERSION)
  refuse("CHANGELOG.md's top entry is \"${top}\", not ${VERSION}, the version in CMakeLists.txt."
    "Add the entry \"## [${VERSION}] - YYYY-MM-DD\" at the top of CHANGELOG.md, with the "
    "release's changes (or set the version in CMakeLists.txt), commit, and cut it again.")
endif()

# ---- A version is released once ----
# An entry below the top with the release's version: that version was
# released already, with other changes (tag or not).
set(index ${top_index})
math(EXPR index "${index} + 1")
while(index LESS count)
  string(JSON version GET "${entries}" ${index} version)
  string(JSON line GET "${entries}" ${index} line)
  if(version STREQUAL VERSION)
    string(CONCAT what "CHANGELOG.md has an entry for ${VERSION} already below the top one "
      "(line ${line}): ${VERSION} is released already.")
    refuse("${what}" "Give the top entry the next free version, \"## [${next}] - YYYY-MM-DD\", "
      "set the version in CMakeLists.txt to ${next}, commit, and cut it again.")
  endif()
  math(EXPR index "${index} + 1")
endwhile()

# ---- The .deb's changelog ----
# Made as the .deb makes it; an entry without a date is left out of it, but
# the dry run makes [Unreleased] the next release's, dated today.
string(RANDOM LENGTH 8 tag)
set(file "${CMAKE_CURRENT_BINARY_DIR}/release-check-${tag}.changelog")
set(as_released "")
if(unreleased)
  set(as_released "${release_version}" "${today}")
  set(top "## [Unreleased]")
endif()
execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${changelog_tool}" debian
    "${SOURCE_DIR}/CHANGELOG.md" "${PACKAGE}" "${MAINTAINER}" "${file}" ${as_released}
  RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 30 ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  refuse("${errors}" "Fix CHANGELOG.md, commit, and cut it again.")
endif()
# The two newest entries, one paragraph each.
execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${file}" --format rfc822 --count 2
  -S Version OUTPUT_VARIABLE versions ERROR_VARIABLE errors)
execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${file}" --format rfc822 --count 2
  -S Timestamp OUTPUT_VARIABLE stamps ERROR_QUIET)
file(REMOVE "${file}")
string(REGEX REPLACE "\n.*" "" first "${versions}")
if(NOT first STREQUAL release_version)
  string(CONCAT what "the .deb's changelog would start with \"${first}\", not "
    "${release_version}: CHANGELOG.md's top entry is \"${top}\", without a date it can "
    "read.${errors}")
  refuse("${what}" "Date the entry as \"## [${release_version}] - YYYY-MM-DD\", commit, and "
    "cut it again.")
endif()
string(REGEX MATCHALL "[0-9]+" stamps "${stamps}")
list(LENGTH stamps stamp_count)
if(stamp_count EQUAL 2)
  list(GET stamps 0 newest)
  list(GET stamps 1 previous)
  if(NOT newest GREATER previous)
    # The Debian changelog's two newest entries are CHANGELOG.md's first two.
    string(JSON previous_entry GET "${entries}" 1 heading)
    string(CONCAT what "CHANGELOG.md's top entry \"${top}\" is not dated after the entry "
      "below it, \"${previous_entry}\", and lintian refuses a .deb whose newest entry is not "
      "newer than the one before.")
    refuse("${what}" "Date the entry on the day of the release, commit, and cut it again.")
  endif()
endif()
# ---- Its tag ----
# Its tag at another commit: another release of it, with other bytes. Only
# a dry run below an "## [Unreleased]" entry passes it: the changes since
# that release, before the version is bumped.
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse -q --verify "refs/tags/v${VERSION}^{commit}"
  OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(tagged AND NOT tagged STREQUAL commit)
  set(check real_only)
  if(NOT unreleased)
    set(check refuse)
  endif()
  string(CONCAT what "the tag v${VERSION} is at commit ${tagged}, not at HEAD (${commit}): "
    "${VERSION} is released already.")
  cmake_language(CALL ${check} "${what}"
    "Bump the version in CMakeLists.txt, add its entry at the top of CHANGELOG.md, commit, "
    "and cut it again.")
endif()
if(REAL)
  message(STATUS "A release of ${VERSION} can be cut: the tree is commit ${commit}, and "
    "CHANGELOG.md's top entry is \"${top}\"")
else()
  message(STATUS "A dry run of the release of ${release_version} can be made: the tree is "
    "commit ${commit}, and CHANGELOG.md's newest release is \"${top}\"")
endif()
