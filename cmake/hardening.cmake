# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Hardening of the program that users get, after the OpenSSF compiler options
# hardening guide. Only flags that can apply to the target are tried (ELF or
# PE link flags, control-flow protection for the architecture), each proven
# by a probe together with those chosen before it (cmake/probe.cmake), so a
# toolchain that rejects or warns about one still builds without it.
# Where the packager's own flags already decide a matter, in either
# direction, their choice stands. STACK_DEMO_HARDENING=OFF drops all of it.
#
# The target property STACK_DEMO_HARDENED lists what was chosen, so that the
# tests check exactly that in the binary; STACK_DEMO_HARDENING_MISSING what
# the toolchain lacks, STACK_DEMO_HARDENING_PACKAGER what the packager's
# flags decide, and STACK_DEMO_HARDENING_LEFT_OUT what some configurations
# leave out and which ("fortify in Debug"). stack_demo_summary() prints them.
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)

option(STACK_DEMO_HARDENING "Build with the OpenSSF guide's hardening flags where the toolchain has them" ON)
set(STACK_DEMO_HARDENING_REQUIRED "" CACHE STRING
    "Hardening that must be chosen, or configure fails: names, or ALL for every candidate tried for the target (for the gates on a known toolchain)")
set(STACK_DEMO_HARDENING_KNOWN_MISSING "" CACHE STRING
    "With ALL: the candidates that the toolchain is known to lack, which must then be missing")

# ---- Candidates: NAME_COMPILE, NAME_LINK, NAME_PACKAGER (see probe.cmake) ----
# The stack protector goes on the link line too: some targets (MinGW) take
# its run time from a library that only the flag brings in.
set(stack-protector_COMPILE -fstack-protector-strong)
set(stack-protector_LINK -fstack-protector-strong)
set(stack-protector_PACKAGER "-f(no-)?stack-protector")
set(stack-clash_COMPILE -fstack-clash-protection)
set(stack-clash_PACKAGER "-f(no-)?stack-clash-protection")
# Control-flow protection: x86 (IBT and shadow stack), AArch64 (PAC and BTI).
set(cf-protection_COMPILE -fcf-protection)
set(cf-protection_PACKAGER "-f(no-)?cf-protection")
set(branch-protection_COMPILE -mbranch-protection=standard)
set(branch-protection_PACKAGER "-mbranch-protection")
set(format-security_COMPILE -Wformat -Werror=format-security)
set(format-security_PACKAGER "format-security")
set(strict-flex-arrays_COMPILE -fstrict-flex-arrays=3)
set(strict-flex-arrays_PACKAGER "-fstrict-flex-arrays")
set(auto-var-init_COMPILE -ftrivial-auto-var-init=zero)
set(auto-var-init_PACKAGER "-ftrivial-auto-var-init")
set(null-pointer-checks_COMPILE -fno-delete-null-pointer-checks)
set(null-pointer-checks_PACKAGER "-f(no-)?delete-null-pointer-checks")
set(strict-overflow_COMPILE -fno-strict-overflow)
set(strict-overflow_PACKAGER "-f(no-)?(strict-overflow|wrapv|trapv)")
set(strict-aliasing_COMPILE -fno-strict-aliasing)
set(strict-aliasing_PACKAGER "-f(no-)?strict-aliasing")
set(glibcxx-assertions_COMPILE -D_GLIBCXX_ASSERTIONS)
set(glibcxx-assertions_PACKAGER "_GLIBCXX_ASSERTIONS")
# ELF: a position-independent executable, read-only relocations bound at
# start-up, no executable stack, only the libraries the program uses. A
# static link of the packager's decides PIE too, and so does dpkg's
# hardening=-pie, which turns it off through gcc option files of its own.
# (-z nodlopen is left out: ld gives executables no such flag.)
set(pie_PACKAGER "-f(no-)?(pie|PIE)( |$)|-(no-)?pie( |$)|(^| )-static( |$)|dpkg/no-pie-(compile|link)")
set(relro_LINK "LINKER:-z,relro")
set(relro_PACKAGER "(no)?relro")
set(bind-now_LINK "LINKER:-z,now")
set(bind-now_PACKAGER "z[, ]?(now|lazy)")
set(noexecstack_LINK "LINKER:-z,noexecstack")
set(noexecstack_PACKAGER "(no)?execstack")
set(as-needed_LINK "LINKER:--as-needed")
set(as-needed_PACKAGER "(no-)?as-needed")
set(no-copy-dt-needed_LINK "LINKER:--no-copy-dt-needed-entries")
set(no-copy-dt-needed_PACKAGER "(no-)?copy-dt-needed-entries")
# PE: address space layout randomisation, data that is not executable.
set(dynamicbase_LINK "LINKER:--dynamicbase")
set(dynamicbase_PACKAGER "(no-)?dynamicbase")
set(nxcompat_LINK "LINKER:--nxcompat")
set(nxcompat_PACKAGER "(no-)?nxcompat")
set(high-entropy-va_LINK "LINKER:--high-entropy-va")
set(high-entropy-va_PACKAGER "(no-)?high-entropy-va")

# stack_demo_fortify_probe(VAR LANGUAGE LEVEL CONFIG [COMPILE flags...]
#                          [LINK options...]): true (in VAR) if the C library
# puts LEVEL in force on top of those flags: with CONFIG's own flags, or
# with -O2 where CONFIG is empty.
function(stack_demo_fortify_probe var lang level config)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "COMPILE;LINK")
  set(compile ${arg_COMPILE})
  set(link ${arg_LINK})
  set(optimise -O2)
  if(NOT config STREQUAL "")
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${config})
    set(optimise "")
  endif()
  set(flags ${compile} ${optimise} -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level})
  stack_demo_probe_key(key ${lang} ${flags} LINK ${link})
  stack_demo_probe(STACK_DEMO_${lang}_FORTIFY_${level}_${key} LANGUAGE ${lang}
    COMPILE ${flags} LINK ${link} SOURCE "
#include <string.h>
#if !(defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL >= ${level}) \\
    && !(defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL >= ${level})
#error the C library does not fortify at this level here
#endif
${STACK_DEMO_PROBE_SOURCE}")
  set(${var} ${STACK_DEMO_${lang}_FORTIFY_${level}_${key}} PARENT_SCOPE)
endfunction()

# stack_demo_harden(TARGET [LANGUAGE]): LANGUAGE is that of the target's
# sources, CXX by default, whose compiler the probes use.
function(stack_demo_harden target)
  set(lang CXX)
  if(ARGC GREATER 1)
    set(lang ${ARGV1})
  endif()
  set_property(TARGET ${target} PROPERTY STACK_DEMO_HARDENED "")
  if(NOT STACK_DEMO_HARDENING OR NOT CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()

  # One group of the flags that every toolchain of the guide's era has, so
  # that on most a single probe proves them all; newer flags on their own.
  set(common stack-protector stack-clash format-security null-pointer-checks strict-overflow
      strict-aliasing glibcxx-assertions as-needed no-copy-dt-needed)
  set(newer auto-var-init strict-flex-arrays)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND common cf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    list(APPEND newer branch-protection)
  endif()
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
      set(pie_COMPILE ${CMAKE_${lang}_COMPILE_OPTIONS_PIE})
      set(pie_LINK ${CMAKE_${lang}_LINK_OPTIONS_PIE})
      list(APPEND common pie)
    endif()
    list(APPEND common relro bind-now noexecstack)
  elseif(WIN32)
    list(APPEND common dynamicbase nxcompat high-entropy-va)
  endif()
  list(JOIN common "," common)
  stack_demo_choose(${target} LANGUAGE ${lang} GROUPS ${common} ${newer}
    CHOSEN chosen MISSING missing PACKAGER packager)

  # ---- Fortify ----
  # It acts only with optimisation, and only where the C library implements
  # it: a level counts when the library's own macro says it is in force
  # (glibc's __USE_FORTIFY_LEVEL, mingw-w64's __MINGW_FORTIFY_LEVEL), which a
  # C library that ignores _FORTIFY_SOURCE never defines. Take the highest
  # level the library has; as that is the most any toolchain default can
  # reach, it lowers nothing. A level in the packager's flags stands.
  set(left_out "")
  stack_demo_packager_chose(packager_chose "_FORTIFY_SOURCE")
  if(packager_chose)
    list(APPEND packager fortify)
  else()
    # Every configuration of the build but Debug, where it is left out for
    # the debugger's sake, gets it if its own flags optimise.
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(multi_config)
      set(configs ${CMAKE_CONFIGURATION_TYPES})
    else()
      set(configs ${CMAKE_BUILD_TYPE})
    endif()
    set(debug ${configs})
    list(FILTER debug INCLUDE REGEX "^[Dd][Ee][Bb][Uu][Gg]$")
    list(FILTER configs EXCLUDE REGEX "^[Dd][Ee][Bb][Uu][Gg]$")
    get_target_property(compile ${target} STACK_DEMO_CHOSEN_COMPILE)
    get_target_property(link ${target} STACK_DEMO_CHOSEN_LINK)
    set(level "")
    if(configs)
      foreach(candidate 3 2)
        stack_demo_fortify_probe(found ${lang} ${candidate} "" COMPILE ${compile} LINK ${link})
        if(found)
          set(level ${candidate})
          break()
        endif()
        # A lower level is the most this C library has.
        list(APPEND missing fortify=${candidate})
      endforeach()
      if(NOT level)
        list(REMOVE_ITEM missing fortify=3 fortify=2)
        list(APPEND missing fortify)
      endif()
    endif()
    set(fortified "")
    set(unoptimised "")
    if(level)
      foreach(config IN LISTS configs)
        stack_demo_fortify_probe(found ${lang} ${level} ${config} COMPILE ${compile} LINK ${link})
        if(found)
          list(APPEND fortified ${config})
        else()
          list(APPEND unoptimised ${config})
        endif()
      endforeach()
    endif()
    if(fortified)
      list(JOIN fortified "," fortified_configs)
      target_compile_options(${target} PRIVATE
        "$<$<CONFIG:${fortified_configs}>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${level}>")
      list(APPEND chosen fortify=${level})
    endif()
    set(reasons "")
    if(debug)
      list(APPEND reasons "${debug}")
    endif()
    if(unoptimised)
      list(JOIN unoptimised ", " unoptimised)
      list(APPEND reasons "${unoptimised} (not optimised)")
    endif()
    if(reasons)
      list(JOIN reasons " and " reasons)
      set(left_out "fortify in ${reasons}")
    endif()
  endif()

  set_property(TARGET ${target} PROPERTY STACK_DEMO_HARDENED ${chosen})
  set_property(TARGET ${target} PROPERTY STACK_DEMO_HARDENING_MISSING ${missing})
  set_property(TARGET ${target} PROPERTY STACK_DEMO_HARDENING_PACKAGER ${packager})
  set_property(TARGET ${target} PROPERTY STACK_DEMO_HARDENING_LEFT_OUT "${left_out}")

  # The gates' demands. ALL: every candidate tried for this target, so that
  # a new or misspelt flag fails there instead of showing as missing; the
  # known-missing ones must be missing, so that the list cannot go stale.
  set(unmet "")
  set(stale "")
  foreach(name IN LISTS STACK_DEMO_HARDENING_REQUIRED)
    if(name STREQUAL "ALL")
      foreach(item IN LISTS missing)
        if(NOT item IN_LIST STACK_DEMO_HARDENING_KNOWN_MISSING)
          list(APPEND unmet ${item})
        endif()
      endforeach()
      foreach(item IN LISTS STACK_DEMO_HARDENING_KNOWN_MISSING)
        if(NOT item IN_LIST missing)
          list(APPEND stale ${item})
        endif()
      endforeach()
    elseif(NOT name IN_LIST chosen)
      list(APPEND unmet ${name})
    endif()
  endforeach()
  if(unmet)
    list(JOIN unmet ", " unmet)
    message(FATAL_ERROR "Hardening of ${target}: ${unmet} required (STACK_DEMO_HARDENING_REQUIRED) "
      "but not chosen; the probes' logs are in ${CMAKE_BINARY_DIR}/CMakeFiles")
  endif()
  if(stale)
    list(JOIN stale ", " stale)
    message(FATAL_ERROR "Hardening of ${target}: ${stale} in STACK_DEMO_HARDENING_KNOWN_MISSING "
      "but not missing from this toolchain's candidates (chosen, left to your flags, or no "
      "candidate of that name)")
  endif()
endfunction()
