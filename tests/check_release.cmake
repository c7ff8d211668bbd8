# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks the release (cmake/release.cmake says which tests run this):
#
#   cmake -DKIND=artifacts -DOUT=dir -DEXPECTED=name;... -P check_release.cmake
#     OUT holds exactly the EXPECTED files and SHA256SUMS, which lists each
#     of them once and which sha256sum -c accepts.
#   cmake -DKIND=refusals -DCHECK=release-check.cmake -DWORK_DIR=dir -DVERSION=x.y.z
#         -DPACKAGE=name -DMAINTAINER=... -DGIT=git -P check_release.cmake
#     CHECK on a table of small git checkouts: it passes a committed tree
#     whose CHANGELOG.md starts with VERSION (also a second release on the
#     same day), and refuses, saying why, untracked files, uncommitted
#     changes, a folder that is no checkout, and a CHANGELOG.md whose top
#     entry is not VERSION, is undated or is dated before the one below.
cmake_minimum_required(VERSION 3.25...4.3)

if(KIND STREQUAL "artifacts")
  find_program(SHA256SUM sha256sum REQUIRED)
  file(GLOB names RELATIVE "${OUT}" "${OUT}/*")
  set(expected ${EXPECTED} SHA256SUMS)
  list(SORT names)
  list(SORT expected)
  if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${OUT} holds\n  ${names}\nexpected\n  ${expected}")
  endif()
  execute_process(COMMAND "${SHA256SUM}" -c --strict SHA256SUMS WORKING_DIRECTORY "${OUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(STRINGS "${OUT}/SHA256SUMS" sums)
  set(listed "")
  foreach(line IN LISTS sums)
    string(REGEX REPLACE "^[0-9a-f]+  " "" file "${line}")
    list(APPEND listed "${file}")
  endforeach()
  list(SORT listed)
  set(packages ${EXPECTED})
  list(SORT packages)
  if(NOT status EQUAL 0 OR NOT listed STREQUAL packages)
    message(FATAL_ERROR "sha256sum -c SHA256SUMS in ${OUT} (status ${status}), listing "
      "\"${listed}\", expected \"${packages}\":\n${output}${errors}")
  endif()
  message(STATUS "${OUT}:\n${output}")
  return()
elseif(NOT KIND STREQUAL "refusals")
  message(FATAL_ERROR "Unknown KIND ${KIND}: artifacts or refusals")
endif()

# ---- The refusals ----
string(CONCAT entry "### Added\n\n- A change,\n  on two lines.\n\n")
set(top "## [${VERSION}] - 2026-12-21\n\n${entry}")
# case | CHANGELOG.md below its title | what is done after the commit | what
# the check says (PASS: it passes)
set(cases
  "committed|${top}## [0.9.0] - 2026-12-20\n\n${entry}|-|PASS"
  "same_day|${top}## [0.9.0] - 2026-12-21\n\n${entry}|-|PASS"
  "untracked|${top}|untracked|the tree has uncommitted changes or untracked files.*\\?\\? notes\\.txt"
  "uncommitted|${top}|uncommitted|the tree has uncommitted changes or untracked files.* M CMakeLists\\.txt"
  "no_checkout|${top}|no_checkout|is not a git checkout"
  "unreleased_top|## [Unreleased]\n\n${entry}${top}|-|top entry is \"## \\[Unreleased\\]\", not ${VERSION}"
  "other_version|## [0.9.1] - 2026-12-21\n\n${entry}|-|top entry is \"## \\[0\\.9\\.1\\] - 2026-12-21\", not ${VERSION}"
  "undated|## [${VERSION}]\n\n${entry}## [0.9.0] - 2026-12-20\n\n${entry}|-|the \\.deb's changelog would start with \"0\\.9\\.0\", not ${VERSION}"
  "dated_before|## [${VERSION}] - 2026-12-19\n\n${entry}## [0.9.0] - 2026-12-20\n\n${entry}|-|is not dated after the entry below it")

# git(DIR ARGS...): git in DIR, as an author of its own; it must succeed.
function(git dir)
  execute_process(COMMAND "${GIT}" -C "${dir}" -c user.name=Release -c user.email=r@example.org
    -c init.defaultBranch=main ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} in ${dir} failed (${status}): ${errors}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 changelog)
  list(GET fields 2 after)
  list(GET fields 3 expected)
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/CHANGELOG.md" "# Changelog\n\n${changelog}")
  file(WRITE "${dir}/CMakeLists.txt" "project(stack-demo VERSION ${VERSION})\n")
  if(NOT after STREQUAL "no_checkout")
    git("${dir}" init -q)
    git("${dir}" add -A)
    git("${dir}" commit -q -m "The release")
  endif()
  if(after STREQUAL "untracked")
    file(WRITE "${dir}/notes.txt" "not for the release\n")
  elseif(after STREQUAL "uncommitted")
    file(WRITE "${dir}/CMakeLists.txt" "project(stack-demo VERSION 9.9.9)\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${dir}" "-DVERSION=${VERSION}"
    "-DPACKAGE=${PACKAGE}" "-DMAINTAINER=${MAINTAINER}" "-DGIT=${GIT}" -P "${CHECK}"
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  string(REGEX REPLACE "\n  *" " " said "${output}${errors}")
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      string(APPEND failures "\n${name}: refused, expected to pass:\n${output}${errors}")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "\n${name}: passed, expected a refusal matching ${expected}")
  elseif(NOT said MATCHES "No release of ${VERSION}: .*${expected}")
    string(APPEND failures "\n${name}: refused without saying ${expected}:\n${output}${errors}")
  else()
    string(REGEX MATCH "No release of [^\n]*" said "${output}${errors}")
    message(STATUS "${name}: refused: ${said}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "release-check.cmake:${failures}")
endif()
