# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Cuts a release: every release artifact, made and checked by its package
# preset, in one folder with their SHA256SUMS:
#
#   cmake -DSOURCE_DIR=dir -DVERSION=x.y.z -DPACKAGE=stack-demo
#         -DMAINTAINER="Name <address>" -DOUT=dir -DARTIFACTS=table [-DREAL=ON]
#         [-DGIT=git] -P release-make.cmake
#
# ARTIFACTS: "PRESET:FILE,FILE...|..." for each package preset, the files it
# makes, by their full names, in its build folder's packages/ (the presets'
# binaryDir is build/PRESET). The release target of any build runs it.
#
# It first refuses what cmake/release-check.cmake refuses (REAL: a real
# release, or else a dry run), then, for each preset, deletes the files it
# is to make, runs the workflow (logged in OUT.logs/PRESET.log) and takes
# exactly those files, so that a file left from an earlier run or made by
# hand cannot pass as the release's. They are gathered in OUT.new, checked
# against the sources (the source archive's commit is HEAD, and HEAD and
# the tree have not changed meanwhile), summed in SHA256SUMS, written last,
# and only then does OUT.new replace OUT: a run that fails leaves the last
# release as it was.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/release-check.cmake")
foreach(setting OUT ARTIFACTS)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "release-make.cmake needs -D${setting}=...")
  endif()
endforeach()
find_program(SHA256SUM sha256sum)
find_program(GZIP gzip)
if(NOT SHA256SUM OR NOT GZIP)
  message(FATAL_ERROR "A release needs sha256sum and gzip (on Debian: apt-get install coreutils "
    "gzip)")
endif()

# The presets' builds have their own jobs, not those of the build that runs
# this script.
foreach(variable MAKEFLAGS MFLAGS MAKELEVEL)
  unset(ENV{${variable}})
endforeach()

set(stage "${OUT}.new")
# refuse_stage(WHAT): the staged release is not made whole, or not the commit's.
function(refuse_stage what)
  message(FATAL_ERROR "No release of ${VERSION}: ${what}\nThe last release in ${OUT} is left "
    "as it was; the rejected one is in ${stage}.")
endfunction()
# A run stopped between its two renames left the last release in OUT.old.
if(NOT EXISTS "${OUT}" AND EXISTS "${OUT}.old")
  file(RENAME "${OUT}.old" "${OUT}")
endif()
file(REMOVE_RECURSE "${stage}" "${OUT}.logs")
file(MAKE_DIRECTORY "${stage}" "${OUT}.logs")
set(names "")
string(REPLACE "|" ";" ARTIFACTS "${ARTIFACTS}")
foreach(entry IN LISTS ARTIFACTS)
  string(REGEX REPLACE ":.*" "" preset "${entry}")
  string(REGEX REPLACE "^[^:]*:" "" files "${entry}")
  string(REPLACE "," ";" files "${files}")
  set(packages "${SOURCE_DIR}/build/${preset}/packages")
  list(TRANSFORM files PREPEND "${packages}/" OUTPUT_VARIABLE paths)
  file(REMOVE ${paths})
  string(TIMESTAMP started "%s")
  set(log "${OUT}.logs/${preset}.log")
  execute_process(COMMAND "${CMAKE_COMMAND}" --workflow --preset "${preset}"
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_FILE "${log}" ERROR_FILE "${log}"
    RESULT_VARIABLE status)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  if(NOT status EQUAL 0)
    file(READ "${log}" text)
    string(LENGTH "${text}" length)
    if(length GREATER 6000)
      math(EXPR from "${length} - 6000")
      string(SUBSTRING "${text}" ${from} -1 text)
    endif()
    string(CONCAT what "cmake --workflow --preset ${preset} failed (${status}) after "
      "${seconds} s; the end of ${log}:\n${text}")
    refuse_stage("${what}")
  endif()
  foreach(file IN LISTS files)
    if(NOT EXISTS "${packages}/${file}")
      refuse_stage("the ${preset} preset made no ${file} in ${packages}")
    endif()
    file(COPY_FILE "${packages}/${file}" "${stage}/${file}" RESULT copied)
    if(NOT copied EQUAL 0)
      refuse_stage("${file} cannot be copied into ${stage}: ${copied}")
    endif()
    list(APPEND names "${file}")
  endforeach()
  list(JOIN files ", " made)
  message(STATUS "release: ${preset} made and checked ${made} in ${seconds} s")
endforeach()

# ---- Checked against the sources ----
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --verify HEAD^{commit}
  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=normal
  OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
if(NOT head STREQUAL commit OR NOT changes STREQUAL "")
  refuse_stage("the tree changed while it was built (HEAD ${head}, was ${commit}):\n${changes}")
endif()
# git archive writes the commit into the archive; git get-tar-commit-id reads it.
set(source "${PACKAGE}-${VERSION}.tar.gz")
if(NOT source IN_LIST names)
  refuse_stage("no source archive ${source} among ${names}")
endif()
execute_process(COMMAND "${GZIP}" -dc "${stage}/${source}"
  COMMAND "${GIT}" get-tar-commit-id
  OUTPUT_VARIABLE archived OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE statuses)
if(NOT archived STREQUAL commit)
  list(JOIN statuses " and " statuses)
  refuse_stage("${source} holds commit \"${archived}\", not HEAD, ${commit} (gzip and git "
    "get-tar-commit-id: status ${statuses})")
endif()

# ---- SHA256SUMS, last and whole, read back ----
list(SORT names)
execute_process(COMMAND "${SHA256SUM}" -- ${names} WORKING_DIRECTORY "${stage}"
  OUTPUT_FILE "${stage}/SHA256SUMS.new" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  refuse_stage("sha256sum cannot sum the release (${status})")
endif()
file(RENAME "${stage}/SHA256SUMS.new" "${stage}/SHA256SUMS")
execute_process(COMMAND "${SHA256SUM}" -c --strict --quiet SHA256SUMS
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  refuse_stage("sha256sum -c SHA256SUMS fails (${status})")
endif()

# ---- Into place ----
if(EXISTS "${OUT}")
  file(REMOVE_RECURSE "${OUT}.old")
  file(RENAME "${OUT}" "${OUT}.old")
endif()
file(RENAME "${stage}" "${OUT}")
file(REMOVE_RECURSE "${OUT}.old")
list(JOIN names "\n  " listed)
if(REAL)
  message(STATUS "The release of ${VERSION}, commit ${commit}, in ${OUT}:\n  ${listed}\n"
    "  SHA256SUMS")
else()
  message(STATUS "A dry run of the release of ${VERSION}, commit ${commit}, in ${OUT} "
    "(a real release: STACK_DEMO_RELEASE=ON):\n  ${listed}\n  SHA256SUMS")
endif()
