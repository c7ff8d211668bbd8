# Hardening of the program that users get. Each flag is probed, so a
# toolchain that lacks one still builds; STACK_DEMO_HARDENING=OFF drops all.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(STACK_DEMO_HARDENING "Build with stack protection, fortify, PIE and full RELRO" ON)

function(stack_demo_harden target)
  if(NOT STACK_DEMO_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()

  # -fcf-protection exists only where the target has control-flow protection.
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "STACK_DEMO_CXX_HAS${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      target_compile_options(${target} PRIVATE ${flag})
    endif()
  endforeach()

  target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
  # Fortify works only with optimisation; undefine first in case the
  # toolchain already sets another level.
  target_compile_options(${target} PRIVATE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

  check_pie_supported(LANGUAGES CXX)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)

  foreach(flag relro now noexecstack)
    string(MAKE_C_IDENTIFIER "STACK_DEMO_LD_HAS_z_${flag}" have)
    check_linker_flag(CXX "LINKER:-z,${flag}" ${have})
    if(${have})
      target_link_options(${target} PRIVATE "LINKER:-z,${flag}")
    endif()
  endforeach()
endfunction()
