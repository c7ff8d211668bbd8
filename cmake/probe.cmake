# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# stack_demo_probe(VAR LANGUAGE lang [COMPILE flags...] [LINK options...]
#                  [SOURCE code])
#
# Sets the cached VAR to true if a program compiles and links with the given
# flags in the given language (C or CXX), with every compiler and linker
# warning an error, so that a flag the toolchain lacks, ignores or warns
# about counts as missing. The default program has a guarded stack frame and
# a fortified copy, so the probe also links the run-time support that such
# flags need; it is both C and C++.
include_guard(GLOBAL)
include(CheckSourceCompiles)
include(CheckLinkerFlag)

set(STACK_DEMO_PROBE_SOURCE [[
#include <stdio.h>
#include <string.h>
int main(int argc, char* argv[])
{
    char name[64] = {0};
    memcpy(name, argv[0], strlen(argv[0]) % sizeof name);
    return puts(name) == EOF ? 1 : argc - 1;
}
]])

function(stack_demo_probe var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LANGUAGE;SOURCE" "COMPILE;LINK")
  if(NOT DEFINED arg_SOURCE)
    set(arg_SOURCE "${STACK_DEMO_PROBE_SOURCE}")
  endif()
  # Linker warnings become errors where the linker can say so.
  check_linker_flag(${arg_LANGUAGE} "LINKER:--fatal-warnings"
    STACK_DEMO_${arg_LANGUAGE}_LD_HAS_FATAL_WARNINGS)
  list(JOIN arg_COMPILE " " CMAKE_REQUIRED_FLAGS)
  string(PREPEND CMAKE_REQUIRED_FLAGS "-Werror ")
  # The compile flags reach the link step too. --fatal-warnings comes first,
  # as it only acts on what follows it.
  set(CMAKE_REQUIRED_LINK_OPTIONS "")
  if(STACK_DEMO_${arg_LANGUAGE}_LD_HAS_FATAL_WARNINGS)
    set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:--fatal-warnings")
  endif()
  list(APPEND CMAKE_REQUIRED_LINK_OPTIONS ${arg_LINK})
  check_source_compiles(${arg_LANGUAGE} "${arg_SOURCE}" ${var})
endfunction()

# True (in VAR) if the packager's own flags already decide what REGEX
# matches, in either direction; such a choice is theirs and is not overridden.
function(stack_demo_packager_chose var regex)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  foreach(config IN ITEMS DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${CMAKE_BUILD_TYPE})
    string(TOUPPER "${config}" config)
    string(APPEND flags " ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_C_FLAGS_${config}}"
                        " ${CMAKE_EXE_LINKER_FLAGS_${config}}")
  endforeach()
  get_directory_property(definitions COMPILE_DEFINITIONS)
  get_directory_property(options COMPILE_OPTIONS)
  string(APPEND flags " ${definitions} ${options}")
  if(flags MATCHES "${regex}")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()
