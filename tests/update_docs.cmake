# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The update-docs target: runs every command that the learners' pages show
# and rewrites the outputs under them from what it saw, leaving every other
# byte of the pages (prose, commands, diffs, steps) as it is:
#
#   cmake "-DPAGES=README.md;OUTPUT.md" -DMAIN_CPP=file -DPROGRAM=file
#         -DREPORT=file -DWORK_DIR=dir -P update_docs.cmake
#
# Each case runs as its test runs it (readme.cmake, with UPDATE), so a step
# that fails, a change that no longer applies, a missing tool or outputs
# that differ between locales stop it before any page is written. `git diff`
# then shows what changed.
#
# With CHECK_REWRITE (the lesson.rewrite test), it runs nothing and writes no
# page: given the outputs that the pages show, the rewrite must give each
# page back byte for byte; given another output for one command (more lines,
# and ; [ ] \ in them), it must change those lines only.
cmake_minimum_required(VERSION 3.25...4.3)

set(needed PAGES MAIN_CPP PROGRAM REPORT WORK_DIR)
if(CHECK_REWRITE)
  set(needed PAGES WORK_DIR)
endif()
foreach(var IN LISTS needed)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "update_docs.cmake needs -D${var}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/readme_parse.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")

# page_cases(PAGE): NAME, the page's file name, and CASES, its cases but
# "build" (which shows the report, that the fixture holds, not the page),
# each with the folder it runs in: CASE_DIR_<case>.
macro(page_cases page)
  cmake_path(GET page FILENAME name)
  readme_cases(cases "${page}")
  list(REMOVE_ITEM cases build)
  foreach(case IN LISTS cases)
    string(REPLACE ":" "." case_dir "${case}")
    set(CASE_DIR_${case} "${WORK_DIR}/${name}/${case_dir}")
  endforeach()
endmacro()

if(CHECK_REWRITE)
  file(REMOVE_RECURSE "${WORK_DIR}")
  set(failures "")
  foreach(page IN LISTS PAGES)
    page_cases("${page}")
    set(dirs "")
    foreach(case IN LISTS cases)
      set(case_dir "${CASE_DIR_${case}}")
      readme_steps(count "${page}" "${case}" "${case_dir}")
      foreach(step RANGE 1 ${count})
        if(EXISTS "${case_dir}/${step}.command")
          file(COPY_FILE "${case_dir}/${step}.expected" "${case_dir}/${step}.actual")
        endif()
      endforeach()
      list(APPEND dirs "${case_dir}")
    endforeach()
    readme_rewrite("${page}" "${dirs}" "${WORK_DIR}/${name}.same")
    compare_bytes(difference "${page}" "${WORK_DIR}/${name}.same")
    if(NOT difference STREQUAL "")
      string(APPEND failures "\n${name}, rewritten with the outputs it shows:${difference}")
    endif()
    # The first command of the page's first case: another output in its place.
    list(GET dirs 0 dir)
    file(GLOB commands "${dir}/*.command")
    list(SORT commands COMPARE NATURAL)
    list(GET commands 0 command_file)
    string(REGEX REPLACE "\\.command$" "" step "${command_file}")
    file(READ "${step}.command" command)
    file(READ "${step}.expected" old)
    set(new "changed\nlines; [with] \\ in them\n\n")
    file(WRITE "${step}.actual" "${new}")
    file(READ "${page}" text)
    string(FIND "${text}" "$ ${command}\n${old}" at)
    string(LENGTH "$ ${command}\n${old}" length)
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" ${after} -1 after)
    file(WRITE "${WORK_DIR}/${name}.expected" "${before}$ ${command}\n${new}${after}")
    readme_rewrite("${page}" "${dirs}" "${WORK_DIR}/${name}.changed")
    compare_bytes(difference "${WORK_DIR}/${name}.expected" "${WORK_DIR}/${name}.changed")
    if(NOT difference STREQUAL "")
      string(APPEND failures "\n${name}, with another output for \"${command}\":${difference}")
    endif()
  endforeach()
  if(NOT failures STREQUAL "")
    message(FATAL_ERROR "The rewrite of the pages changes other than the outputs:${failures}")
  endif()
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
foreach(page IN LISTS PAGES)
  page_cases("${page}")
  set(dirs "")
  foreach(case IN LISTS cases)
    set(case_dir "${CASE_DIR_${case}}")
    message(STATUS "update-docs: ${name}, ${case}")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DREADME=${page}" "-DCASE=${case}"
                            "-DMAIN_CPP=${MAIN_CPP}" "-DPROGRAM=${PROGRAM}" "-DREPORT=${REPORT}"
                            "-DWORK_DIR=${case_dir}" -DUPDATE=ON
                            -P "${CMAKE_CURRENT_LIST_DIR}/readme.cmake"
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR output MATCHES "readme: skipped: ")
      message(FATAL_ERROR "update-docs: ${name}, ${case} cannot be run here, so no page was "
                          "written:\n${output}")
    endif()
    list(APPEND dirs "${case_dir}/steps")
  endforeach()
  set(new_pages_${name} "${WORK_DIR}/${name}.new")
  readme_rewrite("${page}" "${dirs}" "${new_pages_${name}}")
endforeach()

# Only once every page's commands have run.
foreach(page IN LISTS PAGES)
  cmake_path(GET page FILENAME name)
  file(SHA256 "${page}" old)
  file(SHA256 "${new_pages_${name}}" new)
  if(old STREQUAL new)
    message(STATUS "update-docs: ${name} is up to date")
  else()
    file(COPY_FILE "${new_pages_${name}}" "${page}")
    message(STATUS "update-docs: ${name} rewritten; git diff shows how")
  endif()
endforeach()
