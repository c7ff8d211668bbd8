# Start-up cost. A run of stack-demo is almost all process start-up, and most
# of that is loading and relocating the shared C++ runtime. These options cut
# it without changing what the program does; each flag is probed, and glibc
# itself always stays shared. Packagers who want the shared C++ runtime (so
# that its security updates reach the program without a rebuild) configure
# with -DSTACK_DEMO_STATIC_RUNTIME=OFF.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

option(STACK_DEMO_STATIC_RUNTIME "Link libstdc++ and libgcc into the program (glibc stays shared)" ON)
option(STACK_DEMO_GC_SECTIONS "Put each function and object in its own section and drop the unused ones" ON)
option(STACK_DEMO_PACK_RELOCS "Pack relative relocations (DT_RELR) where linker and C library support it" ON)

function(stack_demo_fast_start target)
  if(STACK_DEMO_STATIC_RUNTIME)
    foreach(flag -static-libstdc++ -static-libgcc)
      string(MAKE_C_IDENTIFIER "STACK_DEMO_LD_HAS${flag}" have)
      check_linker_flag(CXX "${flag}" ${have})
      if(${have})
        target_link_options(${target} PRIVATE ${flag})
      endif()
    endforeach()
  endif()

  if(STACK_DEMO_GC_SECTIONS)
    check_cxx_compiler_flag("-ffunction-sections -fdata-sections" STACK_DEMO_CXX_HAS_SECTIONS)
    check_linker_flag(CXX "LINKER:--gc-sections" STACK_DEMO_LD_HAS_GC_SECTIONS)
    if(STACK_DEMO_CXX_HAS_SECTIONS AND STACK_DEMO_LD_HAS_GC_SECTIONS)
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
      target_link_options(${target} PRIVATE "LINKER:--gc-sections")
    endif()
  endif()

  # The loader then applies the program's relative relocations from a compact
  # bitmap instead of one table entry each (glibc 2.36 and later).
  if(STACK_DEMO_PACK_RELOCS)
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" STACK_DEMO_LD_HAS_PACK_RELOCS)
    if(STACK_DEMO_LD_HAS_PACK_RELOCS)
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()
