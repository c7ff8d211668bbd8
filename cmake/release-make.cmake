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
# release, or else a dry run). The release is made from the commit alone:
# a clone of HEAD in OUT.work/src, where each preset is configured afresh
# (no build folder of SOURCE_DIR's is read), with an environment cleared of
# what changes a build (compilers and their flags, CMAKE_*, DEB_*,
# SOURCE_DATE_EPOCH...; said where it had any). A dry run of an
# "## [Unreleased]" top entry makes the clone the next release first, as a
# maintainer would (tools/changelog.py bump: that version, dated today,
# committed there), and checks it as a real release. Each preset's workflow
# (logged in OUT.logs/PRESET.log) makes its files, taken by name, so that a
# file made by hand cannot pass as the release's. They are gathered in
# OUT.new, checked against the sources (the source archive's commit is the
# clone's HEAD, and SOURCE_DIR's HEAD and tree have not changed meanwhile),
# summed in SHA256SUMS, written last, and only then does OUT.new replace
# OUT: a run that fails leaves the last release as it was (and its clone in
# OUT.work).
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

# ---- The environment: nothing of the builder's reaches the build ----
# The presets' builds have their own jobs, not those of the build that runs
# this script, and the commit's settings only: what a compiler, CMake,
# dpkg-buildflags or CPack would take from the environment is cleared. The
# build's parallel level changes no byte, and stays.
execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
string(CONCAT builds "(CC|CXX|CPP|CFLAGS|CXXFLAGS|CPPFLAGS|LDFLAGS|LDLIBS|ASMFLAGS|RCFLAGS|"
  "CPATH|C_INCLUDE_PATH|CPLUS_INCLUDE_PATH|LIBRARY_PATH|GCC_EXEC_PREFIX|COMPILER_PATH|"
  "SOURCE_DATE_EPOCH|DESTDIR|PKG_CONFIG_[A-Z_]*|CMAKE_[A-Za-z0-9_]*|DEB_[A-Z0-9_]*|"
  "MAKEFLAGS|MFLAGS|MAKELEVEL)")
string(REGEX MATCHALL "(^|\n)${builds}=" found "${environment}")
list(TRANSFORM found REPLACE "^\n?(.*)=$" "\\1")
list(REMOVE_ITEM found CMAKE_BUILD_PARALLEL_LEVEL)
set(cleared "")
foreach(variable IN LISTS found)
  unset(ENV{${variable}})
  if(NOT variable MATCHES "^(MAKEFLAGS|MFLAGS|MAKELEVEL)$")
    list(APPEND cleared "${variable}")
  endif()
endforeach()
if(cleared)
  list(JOIN cleared ", " cleared)
  message(STATUS "release: built from the commit alone, without ${cleared} from the "
    "environment")
endif()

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
# ---- The commit alone, in a folder of the release's own ----
set(work "${OUT}.work")
set(tree "${work}/src")
file(REMOVE_RECURSE "${work}")
execute_process(COMMAND "${GIT}" clone --quiet --no-checkout -- "${SOURCE_DIR}" "${tree}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GIT}" -C "${tree}" checkout --quiet --detach "${commit}"
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT release_version STREQUAL VERSION)
  # The next release, as its maintainer makes it, by HEAD's author, dated today.
  execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${tree}/tools/changelog.py" bump "${tree}"
      "${release_version}" "${today}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    refuse_stage("the dry run cannot make ${release_version} in ${tree}: ${errors}")
  endif()
  execute_process(COMMAND "${GIT}" -C "${tree}" log -1 "--format=%an%n%ae"
    OUTPUT_VARIABLE author OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" author "${author}")
  list(GET author 0 author_name)
  list(GET author 1 author_email)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "GIT_AUTHOR_NAME=${author_name}"
      "GIT_AUTHOR_EMAIL=${author_email}" "GIT_COMMITTER_NAME=${author_name}"
      "GIT_COMMITTER_EMAIL=${author_email}"
      "${GIT}" -C "${tree}" commit --quiet --all -m "Release ${release_version} (a dry run)"
    COMMAND_ERROR_IS_FATAL ANY)
  # Checked as the real release of that version.
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" "-DVERSION=${release_version}"
      "-DPACKAGE=${PACKAGE}" "-DMAINTAINER=${MAINTAINER}" "-DGIT=${GIT}" -DREAL=ON
      -P "${CMAKE_CURRENT_LIST_DIR}/release-check.cmake"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    refuse_stage("the dry run's ${release_version}, in ${tree}, is refused:\n${output}")
  endif()
endif()
execute_process(COMMAND "${GIT}" -C "${tree}" rev-parse --verify HEAD^{commit}
  OUTPUT_VARIABLE built OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(names "")
string(REPLACE "|" ";" ARTIFACTS "${ARTIFACTS}")
foreach(entry IN LISTS ARTIFACTS)
  string(REGEX REPLACE ":.*" "" preset "${entry}")
  string(REGEX REPLACE "^[^:]*:" "" files "${entry}")
  string(REPLACE "," ";" files "${files}")
  set(packages "${tree}/build/${preset}/packages")
  string(TIMESTAMP started "%s")
  set(log "${OUT}.logs/${preset}.log")
  execute_process(COMMAND "${CMAKE_COMMAND}" --workflow --preset "${preset}"
    WORKING_DIRECTORY "${tree}" OUTPUT_FILE "${log}" ERROR_FILE "${log}"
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
set(source "${PACKAGE}-${release_version}.tar.gz")
if(NOT source IN_LIST names)
  refuse_stage("no source archive ${source} among ${names}")
endif()
execute_process(COMMAND "${GZIP}" -dc "${stage}/${source}"
  COMMAND "${GIT}" get-tar-commit-id
  OUTPUT_VARIABLE archived OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE statuses)
if(NOT archived STREQUAL built)
  list(JOIN statuses " and " statuses)
  refuse_stage("${source} holds commit \"${archived}\", not HEAD, ${built} (gzip and git "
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
file(REMOVE_RECURSE "${OUT}.old" "${work}")
list(JOIN names "\n  " listed)
if(REAL)
  message(STATUS "The release of ${VERSION}, commit ${commit}, in ${OUT}:\n  ${listed}\n"
    "  SHA256SUMS")
else()
  set(made "")
  if(NOT built STREQUAL commit)
    set(made ", made the next release in its clone as commit ${built}")
  endif()
  message(STATUS "A dry run of the release of ${release_version}, from commit ${commit}${made}, "
    "in ${OUT} (a real release: STACK_DEMO_RELEASE=ON):\n  ${listed}\n  SHA256SUMS")
endif()
