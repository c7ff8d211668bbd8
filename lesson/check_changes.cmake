# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The page.changes test: changes.cmake names every change of main.cpp that
# README.md's Try-its and exercises show, each as it stands after its own
# and the case's earlier changes, in order; each one changes main.cpp;
# each one with a page compiles and each "-" does not; and the README links each page from its part, and no page
# that is not made.
#
#   cmake -DREADME=README.md -DMAIN_CPP=main.cpp -DCXX=g++ -DWORK_DIR=dir
#         -P check_changes.cmake
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/readme_parse.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/changes.cmake")

find_program(patch_path patch NO_CACHE)
if(NOT patch_path)
  message(STATUS "page.changes: skipped: patch is not installed")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")
set(linked "")

# The README's changes: "CASE COUNT" for each change of each case.
readme_cases(cases "${README}")
set(shown "")
foreach(case IN LISTS cases)
  if(NOT case MATCHES "^(try|exercise):")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${case}" folder)
  readme_steps(count "${README}" "${case}" "${WORK_DIR}/steps/${folder}")
  file(GLOB diffs "${WORK_DIR}/steps/${folder}/*.diff")
  list(LENGTH diffs diffs)
  if(diffs GREATER 0)
    foreach(n RANGE 1 ${diffs})
      list(APPEND shown "${case} ${n}")
    endforeach()
  endif()
endforeach()

# The table's changes, against them, each made and compiled.
set(listed "")
set(pages "")
set(table "${lesson_changes}")
while(table)
  list(POP_FRONT table page case changes)
  list(APPEND listed "${case} ${changes}")
  if(NOT "${case} ${changes}" IN_LIST shown)
    string(APPEND failures "\n  changes.cmake lists change ${changes} of ${case}, which "
                           "${README} does not show")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${case}_${changes}" folder)
  set(dir "${WORK_DIR}/programs/${folder}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DREADME=${README}" "-DCASE=${case}"
                    "-DDIFFS=${changes}" "-DMAIN_CPP=${MAIN_CPP}" "-DOUTPUT=${dir}/main.cpp" -DSTRICT=ON
                    -P "${CMAKE_CURRENT_LIST_DIR}/changed_main.cmake"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n  change ${changes} of ${case} cannot be made:\n${output}")
    continue()
  endif()
  # Each change changes main.cpp: the program differs from the one before it.
  if(changes EQUAL 1)
    set(before "${MAIN_CPP}")
  else()
    math(EXPR previous "${changes} - 1")
    string(MAKE_C_IDENTIFIER "${case}_${previous}" previous_folder)
    set(before "${WORK_DIR}/programs/${previous_folder}/main.cpp")
  endif()
  file(READ "${dir}/main.cpp" after_text)
  file(READ "${before}" before_text)
  if(after_text STREQUAL before_text)
    string(APPEND failures "\n  change ${changes} of ${case} leaves main.cpp as it was")
  endif()
  execute_process(COMMAND "${CXX}" -std=c++17 -fsyntax-only main.cpp WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(page STREQUAL "-" AND status EQUAL 0)
    string(APPEND failures "\n  change ${changes} of ${case} compiles, yet changes.cmake "
                           "gives it no page")
  elseif(NOT page STREQUAL "-" AND NOT status EQUAL 0)
    string(APPEND failures "\n  change ${changes} of ${case}, for ${page}.html, does not "
                           "compile:\n${output}")
  endif()
  if(page STREQUAL "-")
  elseif(page IN_LIST pages)
    # A page named twice is one program, shown by two parts.
    file(READ "${program_${page}}" first_text)
    if(NOT after_text STREQUAL first_text)
      string(APPEND failures "\n  change ${changes} of ${case} is not the program of "
                             "${page}.html, which changes.cmake names for it too")
    endif()
    list(APPEND page_${page} "${case}")
  else()
    list(APPEND pages "${page}")
    set(page_${page} "${case}")
    set(program_${page} "${dir}/main.cpp")
  endif()
endwhile()
foreach(change IN LISTS shown)
  if(NOT change IN_LIST listed)
    string(APPEND failures "\n  ${README} shows change ${change}, which changes.cmake does "
                           "not list")
  endif()
endforeach()

# The links, "(build/lesson/NAME.html)": each page's from its own part (and
# from others, too, if they like), and none to a page that is not made.
file(READ "${README}" text)
readme_escape(text)
string(REPLACE "\n" ";" lines "${text}")
set(part "")
foreach(line IN LISTS lines)
  readme_restore(line)
  if(line MATCHES "^## (.*)$")
    readme_slug(section "${CMAKE_MATCH_1}")
    set(part "")
  elseif(line MATCHES "^### (.*)$")
    readme_slug(slug "${CMAKE_MATCH_1}")
    set(part "")
    if(section STREQUAL "try_it")
      set(part "try:${slug}")
    elseif(section STREQUAL "exercises")
      set(part "exercise:${slug}")
    endif()
  endif()
  string(REGEX MATCHALL "\\(build/lesson/lesson-[a-z0-9-]+\\.html\\)" links "${line}")
  foreach(found IN LISTS links)
    string(REGEX REPLACE "^\\(build/lesson/(.*)\\.html\\)$" "\\1" name "${found}")
    if(NOT name IN_LIST pages)
      string(APPEND failures "\n  ${README} links ${name}.html, which no change makes")
    elseif(part IN_LIST page_${name})
      list(APPEND linked "${name} ${part}")
    endif()
  endforeach()
endforeach()
foreach(page IN LISTS pages)
  foreach(part IN LISTS page_${page})
    if(NOT "${page} ${part}" IN_LIST linked)
      string(APPEND failures "\n  ${README} does not link ${page}.html from ${part}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "The pages of the README's changes:${failures}")
endif()
list(LENGTH pages count)
message(STATUS "Each of the README's ${count} changes that compile has its page, linked from "
               "its part")
