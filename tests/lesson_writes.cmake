# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks the write counts that main.cpp's comments state against those that
# OUTPUT.md's "Count the writes" shows (which its own test proves against
# the program, counted with strace):
#
#   cmake -DREADME=OUTPUT.md -DMAIN_CPP=file -DWORK_DIR=dir -P lesson_writes.cmake
#
# The comments say how many writes the report takes to a file or a pipe,
# how many with '\n' for every std::endl, and how many on a terminal either
# way. The Try-it counts them to a file ("> out.txt"), a pipe ("| cat") and
# a terminal ("script"), as it is and then, after the change that turns
# std::endl into '\n', again: each count it shows must be the comments'.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var README MAIN_CPP WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "lesson_writes.cmake needs -D${var}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/readme_parse.cmake")

# ---- What the comments say ----
file(STRINGS "${MAIN_CPP}" comments REGEX "^ *// ")
list(TRANSFORM comments REPLACE "^ *// " "")
list(JOIN comments " " comments)
set(claims
  "file_pipe=the report goes out in ([0-9]+) writes"
  "file_pipe_newline=with '\\\\n' on every line, in ([0-9]+)"
  "terminal=([0-9]+) writes either way")
foreach(claim IN LISTS claims)
  string(REGEX MATCH "^[^=]+" name "${claim}")
  string(REGEX REPLACE "^[^=]+=" "" regex "${claim}")
  if(NOT comments MATCHES "${regex}")
    message(FATAL_ERROR "main.cpp's comments no longer say \"${regex}\": say the count again "
                        "in those words, or change this check with them")
  endif()
  set(said_${name} "${CMAKE_MATCH_1}")
endforeach()

# ---- What the README shows ----
file(REMOVE_RECURSE "${WORK_DIR}")
readme_steps(count "${README}" "try:count_the_writes" "${WORK_DIR}")
set(variant "std::endl")
set(failures "")
set(seen "")
foreach(step RANGE 1 ${count})
  if(EXISTS "${WORK_DIR}/${step}.diff")
    file(READ "${WORK_DIR}/${step}.diff" change)
    if(change MATCHES "\n-[^\n]*std::endl" AND change MATCHES "\n\\+[^\n]*'\\\\n'")
      set(variant "'\\n'")
    endif()
    continue()
  elseif(NOT EXISTS "${WORK_DIR}/${step}.command")
    continue()
  endif()
  file(READ "${WORK_DIR}/${step}.command" command)
  if(NOT command MATCHES "strace ")
    continue()
  endif()
  if(command MATCHES "^script ")
    set(to terminal)
    set(claim terminal)
  else()
    if(command MATCHES "^[^;]*\\| *cat")
      set(to pipe)
    elseif(command MATCHES "^[^;|]*> *[^ &]")
      set(to file)
    else()
      message(FATAL_ERROR "OUTPUT.md, Count the writes: a count neither to a file, a pipe nor "
                          "a terminal: ${command}")
    endif()
    set(claim file_pipe)
    if(NOT variant STREQUAL "std::endl")
      set(claim file_pipe_newline)
    endif()
  endif()
  file(READ "${WORK_DIR}/${step}.expected" shown)
  if(NOT shown MATCHES "^([0-9]+)\n$")
    message(FATAL_ERROR "OUTPUT.md, Count the writes: \"${command}\" shows \"${shown}\", "
                        "not one count")
  endif()
  set(shown "${CMAKE_MATCH_1}")
  list(APPEND seen "${variant}-${to}")
  if(NOT shown EQUAL said_${claim})
    string(APPEND failures "\nwith ${variant}, to a ${to}: OUTPUT.md shows ${shown} writes, "
                           "main.cpp's comments say ${said_${claim}}")
  endif()
endforeach()
foreach(variant "std::endl" "'\\n'")
  foreach(to file pipe terminal)
    if(NOT "${variant}-${to}" IN_LIST seen)
      string(APPEND failures "\nwith ${variant}, to a ${to}: OUTPUT.md shows no count")
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "OUTPUT.md's write counts do not match main.cpp's comments:${failures}")
endif()
