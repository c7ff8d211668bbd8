# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks that what the build decided reached PROGRAM, from its headers and
# code. It judges the binary by what it is, so a packager's own choices
# (no PIE, a static link, no hardening) pass as long as the project's hold.
#
#   BINARY_FORMAT  "elf" (read with READELF and OBJDUMP) or "pe" (with OBJDUMP)
#   READELF        the target's readelf
#   OBJDUMP        the target's objdump (GNU or LLVM)
#   PROGRAM        the executable to check
#   LINKAGE        how the runtime libraries are linked: shared,
#                  static-runtime, static-pie or static
#   HARDENED       the hardening the build chose, as a list; items this
#                  check cannot see in a binary are ignored
#   CHECK          "hardening": each item of HARDENED that shows:
#                    pie                DYN with a loader (INTERP); a
#                                       static-pie: DYN, the PIE flag, no
#                                       loader
#                    relro              a GNU_RELRO segment
#                    bind-now           BIND_NOW, where there is anything to
#                                       bind (a dynamic section)
#                    noexecstack        GNU_STACK without execute
#                    stack-protector    main checks its canary: it calls
#                                       __stack_chk_fail, imported or linked in
#                    cf-protection      x86: main starts at endbr64, or at a
#                                       short jump straight to it over a
#                                       sanitizer's data (the linker drops
#                                       the file's note when the C library's
#                                       start files lack it)
#                    branch-protection  AArch64: main signs its return address
#                                       (paciasp) or is a BTI landing pad
#                    dynamicbase, nxcompat, high-entropy-va   the PE flags
#                  "linkage": the libraries loaded at run time are those
#                  LINKAGE says; the C++ runtime is libstdc++, libc++,
#                  libc++abi, libunwind or libgcc_s (on Windows also libssp
#                  and libwinpthread); and with pack-relocs in FAST_START, a
#                  position-independent ELF program's relative relocations
#                  are packed (a RELR table; others have none to pack)
#   FAST_START     the start-up options the build chose, as a list
cmake_minimum_required(VERSION 3.25...4.3)
# Every tool's output read as the C locale writes it, whatever the builder's.
set(ENV{LC_ALL} C)

foreach(var BINARY_FORMAT CHECK PROGRAM OBJDUMP)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_binary.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED HARDENED)
  set(HARDENED "")
endif()
if(NOT DEFINED LINKAGE)
  set(LINKAGE "")
endif()
if(NOT DEFINED FAST_START)
  set(FAST_START "")
endif()
if(NOT CHECK MATCHES "^(hardening|linkage)$")
  message(FATAL_ERROR "check_binary.cmake: unknown CHECK \"${CHECK}\"")
endif()
if(CHECK STREQUAL "linkage" AND NOT LINKAGE MATCHES "^(shared|static-runtime|static-pie|static)$")
  message(FATAL_ERROR "check_binary.cmake: unknown LINKAGE \"${LINKAGE}\"")
endif()

function(read_tool var)
  execute_process(COMMAND ${ARGN} "${PROGRAM}" OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed on ${PROGRAM}: ${status}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Note MESSAGE as a failure unless the text in `headers` matches REGEX
# (require), or unless it does not (forbid).
function(require regex message)
  if(NOT headers MATCHES "${regex}")
    set(failures "${failures}${message}\n" PARENT_SCOPE)
  endif()
endfunction()
function(forbid regex message)
  if(headers MATCHES "${regex}")
    set(failures "${failures}${message}\n" PARENT_SCOPE)
  endif()
endfunction()

# The disassembly of main, in `code`.
function(disassemble_main)
  # GNU and LLVM objdump name the option for one symbol differently.
  execute_process(COMMAND "${OBJDUMP}" --version OUTPUT_VARIABLE version)
  if(version MATCHES "LLVM")
    read_tool(code "${OBJDUMP}" -d --disassemble-symbols=main)
  else()
    read_tool(code "${OBJDUMP}" -d --disassemble=main)
  endif()
  if(NOT code MATCHES "<main>:")
    message(FATAL_ERROR "${OBJDUMP} found no main in ${PROGRAM}")
  endif()
  set(code "${code}" PARENT_SCOPE)
endfunction()

# The first COUNT bytes of main's code (from the disassembly in `code`), as
# lowercase hex digits without blanks, in VAR.
function(main_bytes var count)
  string(REGEX REPLACE "^.*<main>:\n" "" rest "${code}")
  math(EXPR digits "${count} * 2")
  set(bytes "")
  set(length 0)
  while(length LESS digits AND rest MATCHES "^[ ]*[0-9a-f]+:[ \t]([0-9a-f ]+)[^\n]*\n(.*)$")
    set(rest "${CMAKE_MATCH_2}")
    string(REPLACE " " "" line "${CMAKE_MATCH_1}")
    string(APPEND bytes "${line}")
    string(LENGTH "${bytes}" length)
  endwhile()
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()

set(failures "")
set(checked "")
set(runtimes "libstdc\\+\\+|libc\\+\\+|libunwind|libgcc_s")
if(BINARY_FORMAT STREQUAL "elf")
  read_tool(headers "${READELF}" -W --file-header --program-headers --dynamic --dyn-syms)
  set(machine other)
  if(headers MATCHES "Machine:[ \t]+(Advanced Micro Devices X86-64|Intel 80386)")
    set(machine x86)
  elseif(headers MATCHES "Machine:[ \t]+AArch64")
    set(machine aarch64)
  endif()
elseif(BINARY_FORMAT STREQUAL "pe")
  read_tool(headers "${OBJDUMP}" -p)
  set(machine other)
  if(headers MATCHES "file format pei-(x86-64|i386)")
    set(machine x86)
  endif()
  string(APPEND runtimes "|libssp|libwinpthread")
else()
  message(FATAL_ERROR "check_binary.cmake: unknown BINARY_FORMAT \"${BINARY_FORMAT}\"")
endif()

if(CHECK STREQUAL "hardening")
  set(code "")
  if(HARDENED MATCHES "(^|;)(stack-protector|cf-protection|branch-protection)(;|$)")
    disassemble_main()
  endif()
  foreach(item IN LISTS HARDENED)
    set(known TRUE)
    if(item STREQUAL "stack-protector")
      # Imported, only the program's own code uses it (the C++ runtime that
      # a static-runtime link brings in does not); linked in, as a static
      # link has it, main calls it directly.
      if(NOT headers MATCHES "UND __stack_chk_fail|\n[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+__stack_chk_fail\n"
         AND NOT code MATCHES "<__stack_chk_fail>")
        string(APPEND failures "no stack protector: __stack_chk_fail is neither imported nor "
                               "called by main\n")
      endif()
    elseif(item STREQUAL "cf-protection" AND machine STREQUAL "x86")
      # Read from main's bytes, which stay right where the disassembly of a
      # sanitizer's data goes astray.
      main_bytes(bytes 16)
      if(bytes MATCHES "^eb([0-7][0-9a-f])")
        # clang 14's -fsanitize=function: a short jump over its data (eb 06
        # and a signature), then the landing pad.
        math(EXPR skip "(2 + 0x${CMAKE_MATCH_1}) * 2")
        string(SUBSTRING "${bytes}" ${skip} -1 bytes)
      endif()
      if(NOT bytes MATCHES "^f30f1efa|^f30f1efb")
        string(APPEND failures "no control-flow protection: main does not start at endbr64 "
                               "(nor jump over a sanitizer's data to it)\n")
      endif()
    elseif(item STREQUAL "branch-protection" AND machine STREQUAL "aarch64")
      # LLVM's objdump may print these as the hints they are encoded in:
      # paciasp is hint #25, pacibsp #27, bti #32 to #38 (even).
      if(NOT code MATCHES "[ \t](paci[ab]sp|bti|hint[ \t]+#(25|27|32|34|36|38|0x19|0x1b|0x2[0246]))")
        string(APPEND failures
          "no branch protection: main has neither paciasp nor bti (nor their hints)\n")
      endif()
    elseif(BINARY_FORMAT STREQUAL "elf" AND item STREQUAL "pie")
      if(LINKAGE STREQUAL "static-pie")
        require("Type:[ \t]+DYN" "not position-independent (type is not DYN)")
        require("FLAGS_1\\)[^\n]*PIE" "not flagged as a position-independent executable")
        forbid("[\n][ \t]*INTERP" "a static-pie asks for a dynamic loader (INTERP)")
      else()
        require("Type:[ \t]+DYN" "not position-independent (type is not DYN)")
        require("[\n][ \t]*INTERP" "not an executable with a loader (no INTERP)")
      endif()
    elseif(BINARY_FORMAT STREQUAL "elf" AND item STREQUAL "relro")
      require("GNU_RELRO" "no GNU_RELRO segment")
    elseif(BINARY_FORMAT STREQUAL "elf" AND item STREQUAL "bind-now")
      if(headers MATCHES "[\n][ \t]*DYNAMIC")
        require("BIND_NOW|FLAGS_1\\)[^\n]*NOW" "symbols are not bound at start-up (no BIND_NOW)")
      else()
        set(item "bind-now (nothing to bind)")
      endif()
    elseif(BINARY_FORMAT STREQUAL "elf" AND item STREQUAL "noexecstack")
      require("GNU_STACK[^\n]* RW  " "the stack is executable or has no GNU_STACK segment")
    elseif(BINARY_FORMAT STREQUAL "pe" AND item MATCHES "^(dynamicbase|nxcompat|high-entropy-va)$")
      string(TOUPPER "${item}" flag)
      string(REPLACE "DYNAMICBASE" "DYNAMIC_BASE" flag "${flag}")
      string(REPLACE "NXCOMPAT" "NX_COMPAT" flag "${flag}")
      string(REPLACE "-" "_" flag "${flag}")
      require("DllCharacteristics[^\n]*\n([ \t]+[A-Z_]+\n)*[ \t]+${flag}\n"
        "DllCharacteristics lack ${flag}")
    else()
      set(known FALSE)
    endif()
    if(known)
      list(APPEND checked ${item})
    endif()
  endforeach()
else()
  list(APPEND checked "${LINKAGE}")
  if(BINARY_FORMAT STREQUAL "elf")
    string(REGEX MATCHALL "NEEDED[^\n]*" needed "${headers}")
    if("pack-relocs" IN_LIST FAST_START AND headers MATCHES "Type:[ \t]+DYN")
      list(APPEND checked pack-relocs)
      require("\\(RELR\\)" "relative relocations are not packed (no RELR table)")
    endif()
    if(LINKAGE MATCHES "^(shared|static-runtime)$")
      require("[\n][ \t]*INTERP" "no dynamic loader (INTERP), as a ${LINKAGE} link has")
      require("NEEDED[^\n]*libc\\.so" "does not load the C library at run time")
    else()
      forbid("[\n][ \t]*INTERP" "asks for a dynamic loader (INTERP)")
      foreach(line IN LISTS needed)
        string(APPEND failures "loads a library at run time: ${line}\n")
      endforeach()
      set(needed "")
      if(LINKAGE STREQUAL "static-pie")
        require("Type:[ \t]+DYN" "a static-pie whose type is not DYN")
        require("FLAGS_1\\)[^\n]*PIE" "a static-pie without the PIE flag")
      else()
        require("Type:[ \t]+EXEC" "a static executable whose type is not EXEC")
      endif()
    endif()
  else()
    string(REGEX MATCHALL "DLL Name:[^\n]*" needed "${headers}")
  endif()
  set(runtime_loaded FALSE)
  foreach(line IN LISTS needed)
    if(line MATCHES "${runtimes}")
      set(runtime_loaded TRUE)
      if(NOT LINKAGE STREQUAL "shared")
        string(REGEX REPLACE "^[^[]*\\[|\\].*$|^DLL Name:[ \t]*" "" library "${line}")
        string(APPEND failures "loads the runtime library ${library} at run time\n")
      endif()
    endif()
  endforeach()
  if(LINKAGE STREQUAL "shared" AND NOT runtime_loaded)
    string(APPEND failures "loads no shared C++ runtime, as a shared link does\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${PROGRAM}:\n${failures}")
endif()
list(JOIN checked ", " checked)
message(STATUS "${PROGRAM}: ${checked}")
