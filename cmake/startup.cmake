# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Start-up cost. A run of stack-demo is almost all process start-up, and most
# of that is loading and relocating the shared C++ runtime. These options cut
# it without changing what the program does; each flag is probed
# (cmake/probe.cmake), and the C library itself always stays shared.
# Packagers who want the shared C++ runtime (so that its security updates
# reach the program without a rebuild) configure with
# -DSTACK_DEMO_STATIC_RUNTIME=OFF.
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)

option(STACK_DEMO_STATIC_RUNTIME "Link the C++ runtime into the program (the C library stays shared)" ON)
option(STACK_DEMO_GC_SECTIONS "Put each function and object in its own section and drop the unused ones" ON)
option(STACK_DEMO_PACK_RELOCS "Pack relative relocations (DT_RELR) where linker and C library support it" ON)

# stack_demo_fast_start(TARGET [LANGUAGE]): LANGUAGE as for stack_demo_harden.
function(stack_demo_fast_start target)
  set(lang CXX)
  if(ARGC GREATER 1)
    set(lang ${ARGV1})
  endif()
  if(NOT CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()

  if(STACK_DEMO_STATIC_RUNTIME)
    if(MINGW)
      # Windows has no shared C library of the toolchain's own to keep: a
      # static link leaves only system DLLs, so the program runs anywhere.
      stack_demo_probe(STACK_DEMO_${lang}_LD_HAS_STATIC LANGUAGE ${lang} LINK -static)
      if(STACK_DEMO_${lang}_LD_HAS_STATIC)
        target_link_options(${target} PRIVATE -static)
      endif()
    else()
      set(static_runtime "$<$<LINK_LANGUAGE:CXX>:-static-libstdc++>" -static-libgcc)
      stack_demo_probe(STACK_DEMO_${lang}_LD_HAS_STATIC_RUNTIME LANGUAGE ${lang}
        LINK ${static_runtime})
      if(STACK_DEMO_${lang}_LD_HAS_STATIC_RUNTIME)
        # Only the C++ driver knows -static-libstdc++; C targets skip it.
        target_link_options(${target} PRIVATE ${static_runtime})
      endif()
    endif()
  endif()

  if(STACK_DEMO_GC_SECTIONS)
    stack_demo_probe(STACK_DEMO_${lang}_HAS_GC_SECTIONS LANGUAGE ${lang}
      COMPILE -ffunction-sections -fdata-sections LINK "LINKER:--gc-sections")
    if(STACK_DEMO_${lang}_HAS_GC_SECTIONS)
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
      target_link_options(${target} PRIVATE "LINKER:--gc-sections")
    endif()
  endif()

  # The loader then applies the program's relative relocations from a compact
  # bitmap instead of one table entry each (glibc 2.36 and later). Linkers
  # that cannot do it say so in a warning, which the probe turns into "no".
  if(STACK_DEMO_PACK_RELOCS)
    stack_demo_probe(STACK_DEMO_${lang}_LD_HAS_PACK_RELOCS LANGUAGE ${lang}
      LINK "LINKER:-z,pack-relative-relocs")
    if(STACK_DEMO_${lang}_LD_HAS_PACK_RELOCS)
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()
