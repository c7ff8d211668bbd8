# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# stack_demo_require_program(VAR PACKAGE): where the variable VAR holds a
# command line, as a list or a string of words, its first word must name a
# program that can be found, or configure stops here, naming it and the
# Debian package that has it, instead of every build step or test failing
# later.
include_guard(GLOBAL)

function(stack_demo_require_program var package)
  if(NOT DEFINED ${var} OR NOT ${var})
    return()
  endif()
  set(command "${${var}}")
  if(NOT command MATCHES ";")
    separate_arguments(command UNIX_COMMAND "${command}")
  endif()
  list(GET command 0 program)
  if(IS_ABSOLUTE "${program}" AND EXISTS "${program}")
    return()
  endif()
  find_program(found "${program}" NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR "${var} needs ${program}, which is not installed "
      "(on Debian: apt-get install ${package})")
  endif()
endfunction()

# STACK_DEMO_TARGETS_REFUSED: "" or, where CMake refuses every custom target
# and build rule's output in this build folder (its path holds "#", "<" or
# ">"), why in words; what needs one is then left out with that reason.
set(STACK_DEMO_TARGETS_REFUSED "")
if(PROJECT_BINARY_DIR MATCHES "[#<>]")
  set(STACK_DEMO_TARGETS_REFUSED "CMake ${CMAKE_VERSION} refuses a custom target in a build folder "
    "whose path holds \"${CMAKE_MATCH_0}\" (${PROJECT_BINARY_DIR})")
  string(JOIN "" STACK_DEMO_TARGETS_REFUSED ${STACK_DEMO_TARGETS_REFUSED})
endif()
