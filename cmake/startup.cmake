# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Start-up cost. A run of stack-demo is almost all process start-up, and most
# of that is loading and relocating shared libraries. These options cut it
# without changing what the program does; each flag is probed
# (cmake/probe.cmake) on top of the hardening chosen before it.
#
# The target property STACK_DEMO_LINKAGE says how the runtime libraries are
# linked, so that the tests check that:
#   shared          the C++ runtime and the C library are shared
#   static-runtime  the C++ runtime is linked in, the C library is shared
#   static-pie      everything is linked in, position-independent
#   static          everything is linked in, not position-independent
# A -static or -static-pie in the packager's own flags decides it; the
# project's static-runtime flags then step aside, as they would ask for the
# shared C library.
#
# An option the user set is honoured, or configure stops and says why; one
# left at its default may fall back, and the summary line says so ("not in
# this toolchain"). An option counts as the user's when a -D set it before
# its first configure, or once it was given a value other than its default.
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)

# Each option and its default. The fast start (the C++ runtime linked in,
# packed relocations) is an option: without it the program links as the
# platform does, with the shared C++ runtime, whose fixes then reach it, and
# needs nothing of the C library that dpkg-shlibdeps cannot count (packed
# relocations need GLIBC_ABI_DT_RELR, which has no symbol). The release
# presets turn it on. Windows has no shared C++ runtime of its own, so a
# MinGW program carries it by default.
set(static_runtime_default OFF)
if(WIN32)
  set(static_runtime_default ON)
endif()
set(stack_demo_fast_start_options STACK_DEMO_STATIC_RUNTIME ${static_runtime_default}
                                  STACK_DEMO_GC_SECTIONS ON STACK_DEMO_PACK_RELOCS OFF)
set(options ${stack_demo_fast_start_options})
while(options)
  list(POP_FRONT options name option_default)
  set(value OFF)
  if("$CACHE{${name}}")
    set(value ON)
  endif()
  if(NOT DEFINED CACHE{${name}})
    set(${name}_DEFAULTED ON CACHE INTERNAL "${name} has the value option() gave it")
  elseif(NOT DEFINED CACHE{${name}_DEFAULTED} OR NOT value STREQUAL option_default)
    # Set before the first configure (-D, with or without a type), or not the default.
    set(${name}_DEFAULTED OFF CACHE INTERNAL "${name} has the value option() gave it")
  endif()
endwhile()
unset(options)
unset(value)

option(STACK_DEMO_STATIC "Link everything, the C library included, into one static position-independent executable" OFF)
option(STACK_DEMO_STATIC_RUNTIME "Link the C++ runtime into the program (the C library stays shared)"
  ${static_runtime_default})
option(STACK_DEMO_GC_SECTIONS "Put each function and object in its own section and drop the unused ones" ON)
option(STACK_DEMO_PACK_RELOCS "Pack relative relocations (DT_RELR); the program then needs glibc 2.36" OFF)

# Windows has no shared C library of the toolchain's own to keep: a static
# link leaves only system DLLs, so the program runs anywhere.
set(static_LINK -static)
set(static-pie_LINK -static-pie)
# Only the C++ driver knows -static-libstdc++; C targets skip it.
set(static-runtime_LINK "$<$<LINK_LANGUAGE:CXX>:-static-libstdc++>" -static-libgcc)
set(gc-sections_COMPILE -ffunction-sections -fdata-sections)
set(gc-sections_LINK "LINKER:--gc-sections")
# The loader then applies the program's relative relocations from a compact
# bitmap instead of one table entry each (glibc 2.36 and later). Linkers that
# cannot do it say so in a warning, which the probe turns into "no".
set(pack-relocs_LINK "LINKER:-z,pack-relative-relocs")
# Each candidate's option, and what it needs where the toolchain lacks it.
set(static-runtime_OPTION STACK_DEMO_STATIC_RUNTIME)
set(static-runtime_NEEDS "the static C++ runtime, libstdc++.a (Debian: libstdc++-12-dev; Fedora: libstdc++-static)")
set(static_OPTION STACK_DEMO_STATIC_RUNTIME)
set(static_NEEDS "static libraries of the C++ runtime")
set(gc-sections_OPTION STACK_DEMO_GC_SECTIONS)
set(gc-sections_NEEDS "a linker with --gc-sections")
set(pack-relocs_OPTION STACK_DEMO_PACK_RELOCS)
set(pack-relocs_NEEDS "a linker with -z pack-relative-relocs, such as GNU ld 2.38 or lld 15")

# stack_demo_explicit(VAR OPTION): whether the user gave OPTION its value.
function(stack_demo_explicit var option)
  set(${var} TRUE PARENT_SCOPE)
  if(${option}_DEFAULTED OR (NOT DEFINED ${option}_DEFAULTED AND ${option}))
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# stack_demo_refuse(CANDIDATE REASON): stops configure if the option behind
# CANDIDATE was set by the user, who asked for what REASON says cannot be.
function(stack_demo_refuse candidate reason)
  stack_demo_explicit(explicit ${${candidate}_OPTION})
  if(explicit)
    message(FATAL_ERROR "${${candidate}_OPTION} is ON, but ${reason}: turn it OFF, or give "
      "the build what it needs.")
  endif()
endfunction()

# stack_demo_fast_start(TARGET [LANGUAGE]): LANGUAGE as for stack_demo_harden,
# which runs first.
function(stack_demo_fast_start target)
  set(lang CXX)
  if(ARGC GREATER 1)
    set(lang ${ARGV1})
  endif()
  set(linkage shared)
  set(options "")
  if(NOT CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang")
    foreach(candidate static-runtime gc-sections pack-relocs)
      if(${${candidate}_OPTION})
        stack_demo_refuse(${candidate} "only GCC and Clang are set up for it")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY STACK_DEMO_LINKAGE ${linkage})
    return()
  endif()

  stack_demo_packager_chose(packager_static "(^| )-static( |$)")
  stack_demo_packager_chose(packager_static_pie "(^| )-static-pie( |$)")
  # A static link takes the C++ runtime in, whoever asked for it.
  stack_demo_explicit(explicit STACK_DEMO_STATIC_RUNTIME)
  if(NOT STACK_DEMO_STATIC_RUNTIME AND explicit
     AND (packager_static OR packager_static_pie OR STACK_DEMO_STATIC))
    message(FATAL_ERROR "STACK_DEMO_STATIC_RUNTIME is OFF, for the shared C++ runtime, but the "
      "link is static (STACK_DEMO_STATIC, or -static or -static-pie in your flags), which "
      "takes the C++ runtime in: leave one of them unset")
  endif()
  if(packager_static_pie)
    set(linkage static-pie)
  elseif(packager_static)
    set(linkage static)
  elseif(STACK_DEMO_STATIC AND WIN32)
    # A PE image is relocatable in any case (--dynamicbase).
    set(options static)
  elseif(STACK_DEMO_STATIC)
    stack_demo_packager_chose(packager_pie "${pie_PACKAGER}")
    if(packager_pie)
      message(FATAL_ERROR "STACK_DEMO_STATIC links a static position-independent executable, "
        "but your own flags decide PIE; for a static link of your own, put -static or "
        "-static-pie in your flags and leave STACK_DEMO_STATIC off")
    endif()
    # -static-pie takes the place of -pie, which clang would call unused
    # beside it: the code is compiled position-independent, and the link
    # options and the probes' base lose -pie.
    target_compile_options(${target} PRIVATE ${CMAKE_${lang}_COMPILE_OPTIONS_PIE})
    foreach(property LINK_OPTIONS STACK_DEMO_CHOSEN_LINK)
      get_target_property(link ${target} ${property})
      if(link)
        list(REMOVE_ITEM link ${CMAKE_${lang}_LINK_OPTIONS_PIE})
        set_property(TARGET ${target} PROPERTY ${property} ${link})
      endif()
    endforeach()
    get_target_property(compile ${target} STACK_DEMO_CHOSEN_COMPILE)
    if(NOT compile MATCHES "${CMAKE_${lang}_COMPILE_OPTIONS_PIE}")
      set_property(TARGET ${target} APPEND PROPERTY STACK_DEMO_CHOSEN_COMPILE
        ${CMAKE_${lang}_COMPILE_OPTIONS_PIE})
    endif()
    stack_demo_choose(${target} LANGUAGE ${lang} GROUPS static-pie CHOSEN static_pie)
    if(NOT static_pie)
      set(reason "")
      execute_process(COMMAND ${CMAKE_${lang}_COMPILER} -print-file-name=rcrt1.o
        OUTPUT_VARIABLE start_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(start_file STREQUAL "rcrt1.o")
        set(reason ": its C library has no start file for it (rcrt1.o)")
      endif()
      message(FATAL_ERROR "STACK_DEMO_STATIC: this toolchain cannot link a static "
        "position-independent executable with -static-pie${reason}. A plain -static binary would "
        "not be position-independent, so the option stops here; build without it.")
    endif()
    set(linkage static-pie)
  elseif(STACK_DEMO_STATIC_RUNTIME AND WIN32)
    list(APPEND options static)
  elseif(STACK_DEMO_STATIC_RUNTIME)
    list(APPEND options static-runtime)
  endif()

  if(STACK_DEMO_GC_SECTIONS)
    list(APPEND options gc-sections)
  endif()
  if(STACK_DEMO_PACK_RELOCS AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    list(APPEND options pack-relocs)
  elseif(STACK_DEMO_PACK_RELOCS)
    stack_demo_refuse(pack-relocs "only ELF programs have relative relocations to pack")
  endif()
  list(JOIN options "," options)
  stack_demo_choose(${target} LANGUAGE ${lang} GROUPS ${options} CHOSEN chosen MISSING missing)
  foreach(candidate IN LISTS missing)
    if(candidate STREQUAL "static" AND STACK_DEMO_STATIC)
      message(FATAL_ERROR "STACK_DEMO_STATIC: this toolchain cannot link a static program "
        "with -static")
    endif()
    stack_demo_refuse(${candidate} "this toolchain lacks ${${candidate}_NEEDS}")
  endforeach()
  if("static" IN_LIST chosen)
    set(linkage static)
  elseif("static-runtime" IN_LIST chosen)
    set(linkage static-runtime)
  endif()
  list(REMOVE_ITEM chosen static static-runtime)
  set_property(TARGET ${target} PROPERTY STACK_DEMO_LINKAGE ${linkage})
  set_property(TARGET ${target} PROPERTY STACK_DEMO_FAST_START ${chosen})
  set_property(TARGET ${target} PROPERTY STACK_DEMO_FAST_START_MISSING ${missing})
endfunction()

# stack_demo_summary(TARGET): one line of the hardening that the target got
# and what was left out and why, one of how it is linked.
function(stack_demo_summary target)
  foreach(property HARDENED HARDENING_MISSING HARDENING_PACKAGER HARDENING_LEFT_OUT LINKAGE
                   FAST_START FAST_START_MISSING)
    get_target_property(value ${target} STACK_DEMO_${property})
    if(NOT value)
      set(value "")
    endif()
    list(JOIN value " " ${property})
  endforeach()
  set(line "${target} hardening:")
  if(NOT STACK_DEMO_HARDENING)
    string(APPEND line " none (STACK_DEMO_HARDENING is OFF)")
  elseif(HARDENED)
    string(APPEND line " ${HARDENED}")
  else()
    string(APPEND line " none")
  endif()
  if(HARDENING_PACKAGER)
    string(APPEND line "; left to your flags: ${HARDENING_PACKAGER}")
  endif()
  if(HARDENING_LEFT_OUT)
    string(APPEND line "; left out: ${HARDENING_LEFT_OUT}")
  endif()
  if(HARDENING_MISSING)
    string(APPEND line "; not in this toolchain: ${HARDENING_MISSING}")
  endif()
  message(STATUS "${line}")
  set(line "${target} linkage: ${LINKAGE}")
  if(FAST_START)
    string(APPEND line "; ${FAST_START}")
  endif()
  if(FAST_START_MISSING)
    string(APPEND line "; not in this toolchain: ${FAST_START_MISSING}")
  endif()
  message(STATUS "${line}")
endfunction()
