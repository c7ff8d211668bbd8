# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack post-build script, for the Debian package: CPack gives the .deb's
# ar members the modes, owners and times of its own temporary files, which
# follow the builder's umask. They are packed again by binutils' ar in its
# deterministic mode (owner 0, mode rw-r--r--, time 0), in the order dpkg
# needs, so that the same sources give the same package.
#
# CPack's Installed-Size adds up the sizes that the file system gives the
# staged folders too (4 KiB each on ext4, less on tmpfs), so the same
# sources would give another package in a build folder on another file
# system. It is counted again from the data member's entries, as
# dpkg-gencontrol counts it (deb-substvars(5)): each file's size in KiB,
# rounded up file by file, and 1 KiB for anything else; the control member
# is packed again with GNU tar, its entries in CPack's order, times and
# owner, and its control file ends as dpkg-gencontrol ends it, whichever
# CMake packed it.

# tar's listing read as the C locale writes it.
set(ENV{LC_ALL} C)
if(NOT CPACK_STACK_DEMO_AR)
  message(FATAL_ERROR "The Debian package needs ar (binutils)")
endif()
find_program(STACK_DEMO_TAR NAMES gtar tar)
if(NOT STACK_DEMO_TAR OR NOT CPACK_STACK_DEMO_GZIP)
  message(FATAL_ERROR "The Debian package's control member is packed by GNU tar and gzip")
endif()

# installed_size(WORK): WORK's control.tar.gz, with Installed-Size counted
# from WORK's data.tar.gz.
function(installed_size work)
  execute_process(COMMAND "${STACK_DEMO_TAR}" --list --verbose --numeric-owner
    --file "${work}/data.tar.gz" OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" entries "${listing}")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^(.)[^ ]* [^ ]+ +([0-9]+) ")
      message(FATAL_ERROR "tar --list: cannot read \"${entry}\"")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "-")
      math(EXPR kib "${kib} + (${CMAKE_MATCH_2} + 1023) / 1024")
    else()
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()
  set(control "${work}/control")
  file(MAKE_DIRECTORY "${control}")
  execute_process(COMMAND "${STACK_DEMO_TAR}" --list --file "${work}/control.tar.gz"
    OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" members "${members}")
  execute_process(COMMAND "${STACK_DEMO_TAR}" --extract --preserve-permissions
    --file "${work}/control.tar.gz" -C "${control}" COMMAND_ERROR_IS_FATAL ANY)
  file(TIMESTAMP "${control}/control" time "%s" UTC)
  file(READ "${control}/control" fields)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" fields
    "${fields}")
  # One line end after the last field, as dpkg-gencontrol writes it: CMake
  # 3.25's CPack adds a blank line there, CMake 4's does not.
  string(REGEX REPLACE "\n+$" "\n" fields "${fields}")
  file(WRITE "${control}/control" "${fields}")
  execute_process(
    COMMAND "${STACK_DEMO_TAR}" --create --format=gnu --owner=root:0 --group=root:0
      --mtime=@${time} --no-recursion -C "${control}" --file=- ${members}
    COMMAND "${CPACK_STACK_DEMO_GZIP}" -9n
    OUTPUT_FILE "${work}/control.tar.gz.new" RESULTS_VARIABLE statuses ERROR_VARIABLE errors)
  if(NOT statuses MATCHES "^0;0$")
    message(FATAL_ERROR "The .deb's control member: tar | gzip failed (${statuses}):\n${errors}")
  endif()
  file(REMOVE_RECURSE "${control}")
  file(RENAME "${work}/control.tar.gz.new" "${work}/control.tar.gz")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/deb-members")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${CPACK_STACK_DEMO_AR}" t "${package}" OUTPUT_VARIABLE members
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" members "${members}")
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND "${CPACK_STACK_DEMO_AR}" x "${package}" WORKING_DIRECTORY "${work}"
    COMMAND_ERROR_IS_FATAL ANY)
  installed_size("${work}")
  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_STACK_DEMO_AR}" rcD "${package}" ${members}
    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
