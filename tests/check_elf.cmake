# Checks how PROGRAM was built, from its ELF headers.
#
#   READELF  the readelf tool
#   PROGRAM  the executable to check
#   CHECK    "hardening": a position-independent executable with full RELRO
#            (a GNU_RELRO segment and BIND_NOW) and a stack that is not
#            executable;
#            "static-runtime": libstdc++ and libgcc_s are not loaded at run
#            time, while glibc is

execute_process(COMMAND "${READELF}" -W --file-header --program-headers --dynamic "${PROGRAM}"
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
elseif(CHECK STREQUAL "static-runtime")
  if(elf MATCHES "NEEDED[^\n]*(libstdc\\+\\+|libgcc_s)")
    string(APPEND failures "loads ${CMAKE_MATCH_1} at run time\n")
  endif()
  if(NOT elf MATCHES "NEEDED[^\n]*libc\\.so")
    string(APPEND failures "does not load glibc at run time\n")
  endif()
else()
  message(FATAL_ERROR "check_elf.cmake: unknown CHECK \"${CHECK}\"")
endif()

if(failures)
  message(FATAL_ERROR "${PROGRAM}:\n${failures}")
endif()
