# Checks how PROGRAM was built, from its ELF headers.
#
#   READELF  the readelf tool
#   PROGRAM  the executable to check
#   CHECK    "hardening": a position-independent executable with full RELRO
#            (a GNU_RELRO segment and BIND_NOW), a stack that is not
#            executable, and guarded stack frames, which only the build's
#            own -fstack-protector-strong puts there (the toolchain's
#            defaults and the static C++ runtime do not);
#            "static-runtime": no C++ runtime library (libstdc++, libc++,
#            libc++abi, libunwind, libgcc_s) is loaded at run time, while
#            the C library is
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${READELF}" -W --file-header --program-headers --dynamic --dyn-syms "${PROGRAM}"
  OUTPUT_VARIABLE elf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}: ${status}")
endif()

set(failures "")
if(CHECK STREQUAL "hardening")
  if(NOT elf MATCHES "Type:[ \t]+DYN" OR NOT elf MATCHES "INTERP")
    string(APPEND failures "not a position-independent executable\n")
  endif()
  if(NOT elf MATCHES "GNU_RELRO")
    string(APPEND failures "no GNU_RELRO segment\n")
  endif()
  if(NOT elf MATCHES "BIND_NOW|FLAGS_1\\)[^\n]*NOW")
    string(APPEND failures "symbols are not bound at start-up (no BIND_NOW)\n")
  endif()
  if(NOT elf MATCHES "GNU_STACK[^\n]* RW  ")
    string(APPEND failures "the stack is executable or has no GNU_STACK segment\n")
  endif()
  if(NOT elf MATCHES "UND __stack_chk_fail")
    string(APPEND failures "no stack protector (__stack_chk_fail is not imported)\n")
  endif()
elseif(CHECK STREQUAL "static-runtime")
  string(REGEX MATCHALL "NEEDED[^\n]*(libstdc\\+\\+|libc\\+\\+|libunwind|libgcc_s)[^\n]*"
    runtimes "${elf}")
  foreach(line IN LISTS runtimes)
    string(REGEX REPLACE ".*\\[(.*)\\].*" "\\1" library "${line}")
    string(APPEND failures "loads the C++ runtime library ${library} at run time\n")
  endforeach()
  if(NOT elf MATCHES "NEEDED[^\n]*libc\\.so")
    string(APPEND failures "does not load glibc at run time\n")
  endif()
else()
  message(FATAL_ERROR "check_elf.cmake: unknown CHECK \"${CHECK}\"")
endif()

if(failures)
  message(FATAL_ERROR "${PROGRAM}:\n${failures}")
endif()
