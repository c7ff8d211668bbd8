# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The update-docs target: runs every case that the learners' pages show and
# rewrites the outputs under their commands from what it saw, and each diff
# that no longer applies exactly, rebased onto MAIN_CPP; every other byte of
# the pages (prose, commands, steps) stays as it is:
#
#   cmake "-DPAGES=README.md;OUTPUT.md" -DMAIN_CPP=file -DPROGRAM=file
#         -DREPORT=file -DWORK_DIR=dir [-DJOBS=n] -P update_docs.cmake
#
# The cases run as their tests run them (readme.cmake, with UPDATE, which
# also rebases), JOBS at once (default: the cores) under ctest. A part that
# cannot be mended (a diff that no merge can move, a step or command that
# fails, outputs that differ between locales, a guard that no longer holds,
# a missing tool) is named with every other one, and no page is written.
# Otherwise it says per part what changed, and writes each page that changed
# whole: a new file beside it, checked, then renamed over it. `git diff`
# then shows the change.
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
file(MAKE_DIRECTORY "${WORK_DIR}/bases")

# ---- The main.cpp files that the diffs may have been made for ----
# main.cpp as each of its last commits left it, newest first: the suite
# holds every commit's diffs to its main.cpp exactly, so the newest one on
# which a case's diffs apply exactly is the one they were last checked
# against.
cmake_path(GET MAIN_CPP PARENT_PATH source_dir)
find_program(git_path git NO_CACHE)
set(bases_note "")
if(git_path)
  execute_process(COMMAND "${git_path}" -C "${source_dir}" log --format=%H -n 20 -- main.cpp
                  OUTPUT_VARIABLE commits ERROR_QUIET RESULT_VARIABLE status TIMEOUT 30)
  if(status EQUAL 0)
    string(REGEX REPLACE "\n$" "" commits "${commits}")
    string(REPLACE "\n" ";" commits "${commits}")
  else()
    set(commits "")
    set(bases_note " (not a git checkout: a diff that no longer applies cannot be rebased)")
  endif()
  set(number 0)
  set(seen "")
  foreach(commit IN LISTS commits)
    math(EXPR number "${number} + 1")
    set(base "${WORK_DIR}/bases/${number}.cpp")
    execute_process(COMMAND "${git_path}" -C "${source_dir}" show "${commit}:./main.cpp"
                    OUTPUT_FILE "${base}" ERROR_QUIET RESULT_VARIABLE status TIMEOUT 30)
    file(SHA256 "${base}" hash)
    if(NOT status EQUAL 0 OR hash IN_LIST seen)
      file(REMOVE "${base}")
    endif()
    list(APPEND seen "${hash}")
  endforeach()
else()
  set(bases_note " (git is not installed: a diff that no longer applies cannot be rebased)")
endif()

# ---- Every case, run as its test runs it, side by side ----
# ctest runs them, each under the tests' time limit, as many at once as
# there are cores, and stops them all on Ctrl-C.
set(tests "")
set(all_cases "")
foreach(page IN LISTS PAGES)
  page_cases("${page}")
  foreach(case IN LISTS cases)
    string(REPLACE ":" "." test "${name}.${case}")
    string(APPEND tests "add_test([==[${test}]==] [==[${CMAKE_COMMAND}]==] [==[-DREADME=${page}]==] "
      "[==[-DCASE=${case}]==] [==[-DMAIN_CPP=${MAIN_CPP}]==] [==[-DPROGRAM=${PROGRAM}]==] "
      "[==[-DREPORT=${REPORT}]==] [==[-DWORK_DIR=${CASE_DIR_${case}}]==] -DUPDATE=ON "
      "[==[-DBASES_DIR=${WORK_DIR}/bases]==] -P [==[${CMAKE_CURRENT_LIST_DIR}/readme.cmake]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT 90)\n")
    list(APPEND all_cases "${page}|${case}")
  endforeach()
endforeach()
file(WRITE "${WORK_DIR}/cases/CTestTestfile.cmake" "${tests}")
if(NOT DEFINED JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
list(LENGTH all_cases case_count)
message(STATUS "update-docs: running the pages' ${case_count} cases, ${JOBS} at a time")
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}/cases" -j ${JOBS}
                WORKING_DIRECTORY "${WORK_DIR}/cases" OUTPUT_VARIABLE ctest_output
                ERROR_VARIABLE ctest_output RESULT_VARIABLE ctest_status TIMEOUT 900)

# ---- What changed, per part, and what cannot be mended, all of it ----
# prefixed(OUT_VAR TEXT PREFIX): TEXT with PREFIX before each line.
function(prefixed out text prefix)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" "\n${prefix}" text "${text}")
  set(${out} "${prefix}${text}\n" PARENT_SCOPE)
endfunction()
# part_changes(OUT_VAR STEPS): what the rewrite changes in a part: each
# diff rebased, with its new hunk headers, and each output that differs.
function(part_changes out steps)
  set(changes "")
  file(GLOB lines_files "${steps}/*.line")
  list(SORT lines_files COMPARE NATURAL)
  foreach(lines_file IN LISTS lines_files)
    string(REGEX REPLACE "\\.line$" "" step "${lines_file}")
    file(READ "${lines_file}" number)
    if(EXISTS "${step}.rebased")
      math(EXPR number "${number} + 1")
      file(STRINGS "${step}.rebased" headers REGEX "^@@ ")
      list(JOIN headers "\n" headers)
      prefixed(headers "${headers}" "    ")
      string(APPEND changes "  the diff on line ${number}, rebased onto main.cpp, its hunks "
                            "now:\n${headers}")
    elseif(EXISTS "${step}.actual")
      file(SHA256 "${step}.expected" old)
      file(SHA256 "${step}.actual" new)
      if(NOT old STREQUAL new)
        file(READ "${step}.command" command)
        execute_process(COMMAND diff -U0 --label shown --label now "${step}.expected"
                                "${step}.actual"
                        OUTPUT_VARIABLE difference TIMEOUT 30)
        string(REGEX REPLACE "^--- shown\n\\+\\+\\+ now\n" "" difference "${difference}")
        prefixed(difference "${difference}" "    ")
        string(APPEND changes "  the output of $ ${command}\n${difference}")
      endif()
    endif()
  endforeach()
  set(${out} "${changes}" PARENT_SCOPE)
endfunction()

set(failures "")
set(failed 0)
foreach(page IN LISTS PAGES)
  page_cases("${page}")
  set(dirs_${name} "")
  foreach(case IN LISTS cases)
    set(case_dir "${CASE_DIR_${case}}")
    list(APPEND dirs_${name} "${case_dir}/steps")
    if(EXISTS "${case_dir}/failure.txt")
      file(READ "${case_dir}/failure.txt" why)
    elseif(NOT EXISTS "${case_dir}/done")
      set(why "\n  did not run to its end; ctest says:\n${ctest_output}")
    else()
      part_changes(changes "${case_dir}/steps")
      if(NOT changes STREQUAL "")
        message(NOTICE "update-docs: ${name}, ${case}, mended:\n${changes}")
      endif()
      continue()
    endif()
    math(EXPR failed "${failed} + 1")
    string(APPEND failures "\n${name}, ${case}:${why}\n")
  endforeach()
endforeach()
if(NOT ctest_status EQUAL 0 AND failed EQUAL 0)
  set(failures "\nctest failed:\n${ctest_output}")
  set(failed "?")
endif()
if(NOT failures STREQUAL "")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "update-docs: ${failed} of the pages' ${case_count} parts cannot be "
                      "mended (above)${bases_note}, so no page was written")
endif()

# ---- The pages, rewritten ----
foreach(page IN LISTS PAGES)
  cmake_path(GET page FILENAME name)
  set(new_pages_${name} "${WORK_DIR}/${name}.new")
  readme_rewrite("${page}" "${dirs_${name}}" "${new_pages_${name}}")
endforeach()

# Each page whole or not at all: a new file beside it, checked, then
# renamed over it, so that a full disk leaves the old page as it was.
foreach(page IN LISTS PAGES)
  cmake_path(GET page FILENAME name)
  file(SHA256 "${page}" old)
  file(SHA256 "${new_pages_${name}}" new)
  if(old STREQUAL new)
    message(STATUS "update-docs: ${name} is up to date")
    continue()
  endif()
  set(temporary "${page}.update-docs")
  file(REMOVE "${temporary}")
  file(COPY_FILE "${new_pages_${name}}" "${temporary}" RESULT copied)
  set(written "")
  if(copied EQUAL 0 AND NOT IS_DIRECTORY "${temporary}")
    file(SHA256 "${temporary}" written)
  endif()
  if(NOT written STREQUAL new)
    if(NOT IS_DIRECTORY "${temporary}")
      file(REMOVE "${temporary}")
    endif()
    message(FATAL_ERROR "update-docs: ${name} could not be written whole (${copied}), so it "
                        "was left as it was")
  endif()
  file(RENAME "${temporary}" "${page}")
  message(STATUS "update-docs: ${name} rewritten; git diff shows how")
endforeach()
