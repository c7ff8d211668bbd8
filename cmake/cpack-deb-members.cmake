# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack post-build script, for the Debian package: CPack gives the .deb's
# ar members the modes, owners and times of its own temporary files, which
# follow the builder's umask. They are packed again by binutils' ar in its
# deterministic mode (owner 0, mode rw-r--r--, time 0), in the order dpkg
# needs, so that the same sources give the same package.

if(NOT CPACK_STACK_DEMO_AR)
  message(FATAL_ERROR "The Debian package needs ar (binutils)")
endif()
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
  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_STACK_DEMO_AR}" rcD "${package}" ${members}
    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
