# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Linux on another processor with Debian's cross toolchains, the tests
# running the target's programs under qemu-user. A target's own file sets
#
#   CMAKE_SYSTEM_PROCESSOR   the processor, which also names qemu
#                            (qemu-aarch64; i386 to i686 run under qemu-i386)
#   STACK_DEMO_CROSS_TRIPLET the GNU triplet: compiler prefix and sysroot
#   STACK_DEMO_CROSS_CLANG   optional: clang and clang++ of this name suffix
#                            ("" for clang, "-19" for clang-19) instead of
#                            the triplet's g++, linking with LLVM's lld
#   STACK_DEMO_CROSS_QEMU    optional: qemu-user's program for the target,
#                            where the processor does not name it
#
# and then includes this file. CMake reads a toolchain file several times,
# once in every check it compiles; all of this is the same each time.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_FIND_ROOT_PATH /usr/${STACK_DEMO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED STACK_DEMO_CROSS_CLANG)
  # clang builds for any target; the triplet's g++ package provides the
  # C library, the C++ library and the start files it links against.
  set(CMAKE_C_COMPILER clang${STACK_DEMO_CROSS_CLANG})
  set(CMAKE_CXX_COMPILER clang++${STACK_DEMO_CROSS_CLANG})
  set(CMAKE_C_COMPILER_TARGET ${STACK_DEMO_CROSS_TRIPLET})
  set(CMAKE_CXX_COMPILER_TARGET ${STACK_DEMO_CROSS_TRIPLET})
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -fuse-ld=lld)
  endforeach()
  # The tools that read and edit the target's files (objdump, readelf and
  # strip, for the tests and packages): the triplet's binutils, which come
  # with its g++. CMake would take LLVM's where installed (packages llvm,
  # llvm-19) and the host's otherwise, which cannot read the target's code.
  foreach(tool ADDR2LINE AR NM OBJCOPY OBJDUMP RANLIB READELF STRIP)
    string(TOLOWER ${tool} name)
    find_program(CMAKE_${tool} ${STACK_DEMO_CROSS_TRIPLET}-${name} REQUIRED)
  endforeach()
  # The project's own code sees what a toolchain file leaves set.
  unset(kind)
  unset(tool)
  unset(name)
else()
  set(CMAKE_C_COMPILER ${STACK_DEMO_CROSS_TRIPLET}-gcc)
  set(CMAKE_CXX_COMPILER ${STACK_DEMO_CROSS_TRIPLET}-g++)
endif()

# -L: where qemu finds the target's dynamic loader and libraries. That loader
# still reads the host's /etc/ld.so.cache, which for 32-bit x86 names the
# host's own libraries where libc6-i386 is installed: a C library of another
# build than the cross loader, under which forked children spin for ever.
# LD_LIBRARY_PATH, which comes before the cache, keeps to the cross ones.
if(NOT DEFINED STACK_DEMO_CROSS_QEMU)
  set(STACK_DEMO_CROSS_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(STACK_DEMO_CROSS_QEMU qemu-i386)
  endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/emulator.cmake)
stack_demo_find_emulator(${STACK_DEMO_CROSS_QEMU} PACKAGE qemu-user
  ARGS -L /usr/${STACK_DEMO_CROSS_TRIPLET} -E LD_LIBRARY_PATH=/usr/${STACK_DEMO_CROSS_TRIPLET}/lib)
