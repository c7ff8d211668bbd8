# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# stack_demo_find_emulator(NAME... PACKAGE package [PATHS dir...] [ARGS arg...])
#
# For toolchain files: sets CMAKE_CROSSCOMPILING_EMULATOR, through which the
# tests run the target's programs, to the first of the NAMEs found (cached
# in STACK_DEMO_EMULATOR) followed by ARGS. One given on the command line
# (-DCMAKE_CROSSCOMPILING_EMULATOR=...) stands instead.
#
# If none is found and the tests, which alone need it, are on, configuring
# fails with a message that names the program and the Debian package that
# has it. The check waits for the end of the top-level CMakeLists.txt: by
# then BUILD_TESTING is known, and an error inside project() would drag in
# further errors about the half-set-up generator.
#
# The checks CMake compiles read the toolchain file again, in projects of
# their own; they never run what they build, so they skip all this.
function(stack_demo_find_emulator)
  get_property(in_check GLOBAL PROPERTY IN_TRY_COMPILE)
  if(in_check OR DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PACKAGE" "PATHS;ARGS")
  find_program(STACK_DEMO_EMULATOR NAMES ${arg_UNPARSED_ARGUMENTS} PATHS ${arg_PATHS}
    DOC "Program that runs the target's programs in the tests")
  if(STACK_DEMO_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${STACK_DEMO_EMULATOR}" ${arg_ARGS} PARENT_SCOPE)
    return()
  endif()
  # The toolchain file is read more than once; report it once.
  get_property(reported GLOBAL PROPERTY STACK_DEMO_EMULATOR_MISSING SET)
  if(NOT reported)
    list(GET arg_UNPARSED_ARGUMENTS 0 name)
    set_property(GLOBAL PROPERTY STACK_DEMO_EMULATOR_MISSING "${name}")
    # A deferred call expands its arguments when it runs: pass the values.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
      CALL stack_demo_emulator_missing [[${name}]] [[${arg_PACKAGE}]])")
  endif()
endfunction()

function(stack_demo_emulator_missing name package)
  if(BUILD_TESTING)
    message(FATAL_ERROR "${name} not found: the tests run this target's programs under it. "
      "Install Debian's ${package} package, or name the program with "
      "-DCMAKE_CROSSCOMPILING_EMULATOR=..., or turn the tests off with -DBUILD_TESTING=OFF.")
  endif()
endfunction()
