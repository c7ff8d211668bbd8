# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks how PROGRAM was built, from its headers and symbols.
#
#   FORMAT   "elf" (read with READELF and OBJDUMP) or "pe" (with OBJDUMP)
#   READELF  the target's readelf
#   OBJDUMP  the target's objdump
#   PROGRAM  the executable to check
#   CHECK    "hardening":
#              both: guarded stack frames, which only the build's own
#              -fstack-protector-strong puts there (neither the toolchain's
#              defaults nor the static C++ runtime do);
#              ELF: a position-independent executable with full RELRO (a
#              GNU_RELRO segment and BIND_NOW) and a stack that is not
#              executable; on x86-64 and AArch64 also control-flow
#              protection in main's code (endbr64, paciasp), as the linker
#              drops the note that would say so when the C library's start
#              files are not marked;
#              PE: address space layout randomisation with high entropy, and
#              data that is not executable;
#            "static-runtime": no C++ runtime library (libstdc++, libc++,
#            libc++abi, libunwind, libgcc_s; on Windows also libssp and
#            libwinpthread) is loaded at run time, while ELF programs do load
#            the C library
cmake_minimum_required(VERSION 3.25)

if(NOT CHECK MATCHES "^(hardening|static-runtime)$")
  message(FATAL_ERROR "check_binary.cmake: unknown CHECK \"${CHECK}\"")
endif()

function(read_tool var)
  execute_process(COMMAND ${ARGN} "${PROGRAM}" OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed on ${PROGRAM}: ${status}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Notes MESSAGE as a failure unless the tool's output in `headers` matches REGEX.
function(require regex message)
  if(NOT headers MATCHES "${regex}")
    set(failures "${failures}${message}\n" PARENT_SCOPE)
  endif()
endfunction()

set(failures "")
set(loaded "")
set(runtimes "libstdc\\+\\+|libc\\+\\+|libunwind|libgcc_s")
if(FORMAT STREQUAL "elf")
  read_tool(headers "${READELF}" -W --file-header --program-headers --dynamic --dyn-syms)
  if(CHECK STREQUAL "hardening")
    require("Type:[ \t]+DYN.*INTERP" "not a position-independent executable")
    require("GNU_RELRO" "no GNU_RELRO segment")
    require("BIND_NOW|FLAGS_1\\)[^\n]*NOW" "symbols are not bound at start-up (no BIND_NOW)")
    require("GNU_STACK[^\n]* RW  " "the stack is executable or has no GNU_STACK segment")
    require("UND __stack_chk_fail" "no stack protector (__stack_chk_fail is not imported)")
    set(marker "")
    if(headers MATCHES "Machine:[ \t]+Advanced Micro Devices X86-64")
      set(marker endbr64)
    elseif(headers MATCHES "Machine:[ \t]+AArch64")
      set(marker paciasp)
    endif()
    if(marker)
      # GNU and LLVM objdump name the option for one symbol differently.
      execute_process(COMMAND "${OBJDUMP}" --version OUTPUT_VARIABLE version)
      if(version MATCHES "LLVM")
        read_tool(code "${OBJDUMP}" -d --disassemble-symbols=main)
      else()
        read_tool(code "${OBJDUMP}" -d --disassemble=main)
      endif()
      if(NOT code MATCHES "${marker}")
        string(APPEND failures "no control-flow protection in main (no ${marker})\n")
      endif()
    endif()
  elseif(CHECK STREQUAL "static-runtime")
    string(REGEX MATCHALL "NEEDED[^\n]*(${runtimes})[^\n]*" loaded "${headers}")
    require("NEEDED[^\n]*libc\\.so" "does not load the C library at run time")
  endif()
elseif(FORMAT STREQUAL "pe")
  read_tool(headers "${OBJDUMP}" -p -t)
  if(CHECK STREQUAL "hardening")
    foreach(flag DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
      require("DllCharacteristics[^\n]*\n([ \t]+[A-Z_]+\n)*[ \t]+${flag}\n"
        "DllCharacteristics lack ${flag}")
    endforeach()
    require("__stack_chk_fail" "no stack protector (no __stack_chk_fail)")
  elseif(CHECK STREQUAL "static-runtime")
    string(REGEX MATCHALL "DLL Name:[^\n]*(${runtimes}|libssp|libwinpthread)[^\n]*" loaded
      "${headers}")
  endif()
else()
  message(FATAL_ERROR "check_binary.cmake: unknown FORMAT \"${FORMAT}\"")
endif()
foreach(line IN LISTS loaded)
  string(REGEX REPLACE "^(NEEDED|DLL Name:)[^a-zA-Z]*" "" library "${line}")
  string(APPEND failures "loads the runtime library ${library} at run time\n")
endforeach()

if(failures)
  message(FATAL_ERROR "${PROGRAM}:\n${failures}")
endif()
