# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Makes the source archive, the committed tree of HEAD as git archive gives
# it, never the working tree:
#
#   cmake -DGIT=git -DSOURCE_DIR=dir -DPREFIX=stack-demo-1.0.0/ -DARCHIVE=file.tar.gz
#         -P source-archive.cmake
#
# The build's source-archive target runs it. The file modes are asked for
# by name (tar.umask 0022: folders rwxr-xr-x, files rw-r--r--, those git
# marks executable rwxr-xr-x), so that neither the umask nor a user's git
# configuration changes the archive, and all may read what it unpacks. A git that fails stops it
# with git's own message; so does a source folder inside a larger git
# checkout, whose files the archive could not be known to hold. A folder
# with no .git, such as the unpacked archive, is skipped with the reason.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(setting SOURCE_DIR PREFIX ARCHIVE)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "source-archive.cmake needs -D${setting}=...")
  endif()
endforeach()
# An unpacked source archive is no checkout: there is nothing to archive
# but what it came from, so the archive is skipped, not failed.
if(NOT EXISTS "${SOURCE_DIR}/.git")
  get_filename_component(name "${ARCHIVE}" NAME)
  message(STATUS "${name}: skipped: ${SOURCE_DIR} is not a git checkout (the source archive "
    "is made from one)")
  return()
endif()
if(NOT GIT)
  message(FATAL_ERROR "The source archive is made by git archive, and git is not installed "
    "(on Debian: apt-get install git)")
endif()

# git(OUT_VAR ARGS...): git's standard output; a failing git stops here.
function(git out)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(hint "")
    if(errors MATCHES "dubious ownership")
      set(hint "\nThe checkout belongs to another user: make the archive as its owner.")
    elseif(errors MATCHES "not a git repository")
      string(CONCAT hint "\nThe source archive is made from a git checkout only: "
        "${SOURCE_DIR} is none (unpacked from an archive, it holds that archive's files).")
    endif()
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "git ${command} failed (${status}):\n${errors}${hint}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

git(prefix rev-parse --show-prefix)
if(NOT prefix STREQUAL "")
  message(FATAL_ERROR "${SOURCE_DIR} is the folder ${prefix} of a larger git checkout: "
    "git archive of HEAD would hold the whole of it")
endif()
git(commit rev-parse --verify HEAD^{commit})
get_filename_component(folder "${ARCHIVE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
git(ignored -c tar.umask=0022 archive --format=tar.gz "--prefix=${PREFIX}" "--output=${ARCHIVE}"
    ${commit})

# What it holds, where that differs from the working tree.
git(changes status --porcelain --untracked-files=normal)
get_filename_component(name "${ARCHIVE}" NAME)
if(changes STREQUAL "")
  message(STATUS "${name}: commit ${commit}")
else()
  message(STATUS "${name}: commit ${commit}, without the uncommitted changes and untracked "
    "files that git status lists")
endif()
