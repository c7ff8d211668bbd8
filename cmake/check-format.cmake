# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Fails if any of the project's C or C++ sources is not formatted as
# .clang-format says. Reads the files only: nothing is rewritten.
#
#   cmake [-DCLANG_FORMAT=clang-format-14] -P cmake/check-format.cmake
#
# In a git checkout the sources are the ones git tracks; otherwise those in
# the project's own folders. Build folders and symbolic links never count.
cmake_minimum_required(VERSION 3.25...4.3)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
endif()

set(patterns *.c *.h *.cpp *.hpp)
set(sources "")
find_program(GIT git)
if(GIT AND EXISTS "${root}/.git")
  execute_process(COMMAND "${GIT}" -c core.quotepath=off ls-files -- ${patterns}
    WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" sources "${listed}")
  endif()
endif()
if(NOT sources)
  foreach(pattern IN LISTS patterns)
    file(GLOB found RELATIVE "${root}" "${root}/${pattern}")
    foreach(dir bench tests)
      file(GLOB_RECURSE in_dir RELATIVE "${root}" "${root}/${dir}/${pattern}")
      list(APPEND found ${in_dir})
    endforeach()
    list(APPEND sources ${found})
  endforeach()
endif()
list(FILTER sources EXCLUDE REGEX "^$")
set(files "")
foreach(source IN LISTS sources)
  if(NOT IS_SYMLINK "${root}/${source}" AND EXISTS "${root}/${source}")
    list(APPEND files "${root}/${source}")
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no sources found under ${root}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # Each path in single quotes, so that the hint can be pasted into a shell.
  set(quoted "")
  foreach(file IN LISTS files)
    string(REPLACE "'" "'\\''" file "${file}")
    string(APPEND quoted " '${file}'")
  endforeach()
  message(FATAL_ERROR "sources are not formatted; to format them:\n  clang-format -i${quoted}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
