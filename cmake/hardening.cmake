# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Hardening of the program that users get, after the OpenSSF compiler options
# hardening guide. Each flag is probed together with those chosen before it
# (cmake/probe.cmake), so a toolchain that lacks, ignores or warns about one
# still builds without it. Where the packager's own flags already decide a
# matter, in either direction, their choice stands. STACK_DEMO_HARDENING=OFF
# drops all of it.
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)
include(CheckPIESupported)

option(STACK_DEMO_HARDENING "Build with the OpenSSF guide's hardening flags where the toolchain has them" ON)

# stack_demo_try_flags(NAME REGEX [COMPILE flags...] [LINK options...]) adds
# the flags to the caller's `compile` and `link` lists unless the packager's
# flags match REGEX or the probe in the caller's `lang` fails.
macro(stack_demo_try_flags name regex)
  cmake_parse_arguments(try "" "" "COMPILE;LINK" ${ARGN})
  stack_demo_packager_chose(packager_chose "${regex}")
  if(NOT packager_chose)
    stack_demo_probe(STACK_DEMO_${lang}_HAS_${name} LANGUAGE ${lang}
      COMPILE ${compile} ${try_COMPILE} LINK ${link} ${try_LINK})
    if(STACK_DEMO_${lang}_HAS_${name})
      list(APPEND compile ${try_COMPILE})
      list(APPEND link ${try_LINK})
    endif()
  endif()
endmacro()

# stack_demo_harden(TARGET [LANGUAGE]): LANGUAGE is that of the target's
# sources, CXX by default, whose compiler the probes use.
function(stack_demo_harden target)
  set(lang CXX)
  if(ARGC GREATER 1)
    set(lang ${ARGV1})
  endif()
  if(NOT STACK_DEMO_HARDENING OR NOT CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  set(compile "")
  set(link "")

  # ---- Code generation ----
  # The stack protector goes on the link line too: some targets (MinGW) take
  # its run time from a library that only the flag brings in.
  stack_demo_try_flags(STACK_PROTECTOR "-f(no-)?stack-protector"
    COMPILE -fstack-protector-strong LINK -fstack-protector-strong)
  stack_demo_try_flags(STACK_CLASH "-f(no-)?stack-clash-protection"
    COMPILE -fstack-clash-protection)
  # Control-flow protection: x86 (IBT and shadow stack), AArch64 (PAC and BTI).
  stack_demo_try_flags(CF_PROTECTION "-f(no-)?cf-protection" COMPILE -fcf-protection)
  stack_demo_try_flags(BRANCH_PROTECTION "-mbranch-protection"
    COMPILE -mbranch-protection=standard)
  stack_demo_try_flags(FORMAT_SECURITY "format-security" COMPILE -Wformat -Werror=format-security)
  stack_demo_try_flags(STRICT_FLEX_ARRAYS "-fstrict-flex-arrays" COMPILE -fstrict-flex-arrays=3)
  stack_demo_try_flags(AUTO_VAR_INIT "-ftrivial-auto-var-init"
    COMPILE -ftrivial-auto-var-init=zero)
  stack_demo_try_flags(NULL_POINTER_CHECKS "-f(no-)?delete-null-pointer-checks"
    COMPILE -fno-delete-null-pointer-checks)
  stack_demo_try_flags(STRICT_OVERFLOW "-f(no-)?(strict-overflow|wrapv|trapv)"
    COMPILE -fno-strict-overflow)
  stack_demo_try_flags(STRICT_ALIASING "-f(no-)?strict-aliasing" COMPILE -fno-strict-aliasing)
  stack_demo_try_flags(GLIBCXX_ASSERTIONS "_GLIBCXX_ASSERTIONS" COMPILE -D_GLIBCXX_ASSERTIONS)

  # ---- Linking ----
  # ELF: read-only relocations bound at start-up, no executable stack, only
  # the libraries the program uses. PE: address randomisation, no-execute.
  # (-z nodlopen is left out: ld gives executables no such flag.)
  stack_demo_try_flags(RELRO "(no)?relro" LINK "LINKER:-z,relro")
  stack_demo_try_flags(BIND_NOW "z,?(now|lazy)" LINK "LINKER:-z,now")
  stack_demo_try_flags(NOEXECSTACK "(no)?execstack" LINK "LINKER:-z,noexecstack")
  stack_demo_try_flags(AS_NEEDED "(no-)?as-needed" LINK "LINKER:--as-needed")
  stack_demo_try_flags(NO_COPY_DT_NEEDED "(no-)?copy-dt-needed-entries"
    LINK "LINKER:--no-copy-dt-needed-entries")
  stack_demo_try_flags(DYNAMICBASE "(no-)?dynamicbase" LINK "LINKER:--dynamicbase")
  stack_demo_try_flags(NXCOMPAT "(no-)?nxcompat" LINK "LINKER:--nxcompat")
  stack_demo_try_flags(HIGH_ENTROPY_VA "(no-)?high-entropy-va" LINK "LINKER:--high-entropy-va")

  target_compile_options(${target} PRIVATE ${compile})
  target_link_options(${target} PRIVATE ${link})

  # ---- Fortify ----
  # It acts only with optimisation. Take the highest level the C library
  # puts in force, unless the packager or the toolchain already set one as
  # high: never lower theirs.
  stack_demo_packager_chose(packager_chose "_FORTIFY_SOURCE")
  if(NOT packager_chose)
    foreach(level 3 2)
      stack_demo_probe(STACK_DEMO_${lang}_TOOLCHAIN_FORTIFIES_${level} LANGUAGE ${lang}
        COMPILE ${compile} -O2 LINK ${link} SOURCE "
#include <string.h>
#if !defined(_FORTIFY_SOURCE) || _FORTIFY_SOURCE < ${level}
#error the toolchain does not fortify at this level
#endif
${STACK_DEMO_PROBE_SOURCE}")
      if(STACK_DEMO_${lang}_TOOLCHAIN_FORTIFIES_${level})
        break()
      endif()
      stack_demo_probe(STACK_DEMO_${lang}_HAS_FORTIFY_${level} LANGUAGE ${lang}
        COMPILE ${compile} -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level}
        LINK ${link} SOURCE "
#include <string.h>
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL < ${level}
#error the C library does not fortify at this level
#endif
#if defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL < ${level}
#error the C library does not fortify at this level
#endif
${STACK_DEMO_PROBE_SOURCE}")
      if(STACK_DEMO_${lang}_HAS_FORTIFY_${level})
        target_compile_options(${target} PRIVATE
          "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${level}>")
        break()
      endif()
    endforeach()
  endif()

  # ---- Position-independent executable ----
  stack_demo_packager_chose(packager_chose "-f(no-)?(pie|PIE)|-(no-)?pie")
  if(NOT packager_chose AND NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    check_pie_supported()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()
