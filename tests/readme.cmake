# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Runs what a learner's page (README.md, OUTPUT.md) shows and checks that it
# gives what the page says:
#
#   cmake -DREADME=page -DCASE=case -DMAIN_CPP=file -DPROGRAM=file
#         -DREPORT=file -DWORK_DIR=dir [-DBUILD_DIR=dir]
#         [-DUPDATE=ON -DBASES_DIR=dir] -P readme.cmake
#
# CASE is one of readme_parse.cmake's cases, where the pages' conventions
# are said:
#   build      the g++ line of "## Build and run", on a copy of main.cpp:
#              it builds without a word and prints the report (REPORT),
#              nothing else
#   section:SLUG  the transcripts of a section, "Try it" and "Exercises"
#              aside
#   try:SLUG, exercise:SLUG  the transcripts, steps and changes of a Try-it
#              or an exercise, in order
# Every case runs on a copy of main.cpp (MAIN_CPP), in a folder where
# ./build/stack-demo is the built program (PROGRAM). Each command must print
# exactly what its transcript shows, and succeed; each step must succeed
# without a word; each change must apply exactly (patch, no fuzz, each hunk
# at the line it names), or the test fails naming the hunk; the part's
# guards must hold (readme_parse.cmake says what they are). A failure that
# update-docs can mend says so, with BUILD_DIR's command.
#
# Each command runs in bash in WORK_DIR, from an empty environment but for
# PATH and HOME (WORK_DIR), with no standard input: what a reader's fresh
# terminal gives, whatever the suite itself runs under (a preloaded library,
# sanitizer options). It runs three times, with LANG unset, LANG=C and
# LANG=C.UTF-8, and must print the same each time. A case whose tools are
# missing, or cannot work here, is skipped with the reason ("readme:
# skipped: ...").
#
# With UPDATE, nothing is compared with the page: first each change that no
# longer applies exactly is rebased onto MAIN_CPP (readme_rebase.cmake,
# from the earlier main.cpp files in BASES_DIR) and kept as N.rebased; each
# command's output is kept as N.actual in WORK_DIR/steps, for
# update_docs.cmake; and the case fails, writing why to WORK_DIR/failure.txt,
# where a change cannot be mended, a step or a command fails, the locales
# disagree, a guard does not hold, or the case is skipped.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(var README CASE MAIN_CPP PROGRAM REPORT WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "readme.cmake needs -D${var}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/readme_rebase.cmake")

# fail(TEXT): the case's failure, said whole: message(NOTICE) keeps every
# line as it is (indentation too), where FATAL_ERROR would refill them.
function(fail text)
  if(UPDATE)
    file(WRITE "${WORK_DIR}/failure.txt" "${text}")
  endif()
  message(NOTICE "${README}, ${CASE}:${text}")
  message(FATAL_ERROR "${README}, ${CASE} fails, as said above")
endfunction()

function(skip reason)
  message(STATUS "readme: skipped: ${reason}")
  if(UPDATE)
    fail("\n  cannot be run here: ${reason}")
  endif()
endfunction()

set(update_hint "")
if(DEFINED BUILD_DIR)
  string(CONCAT update_hint "\n  update-docs mends this, if the change keeps what the part "
                            "shows (what it cannot mend, it names): cmake --build ${BUILD_DIR} "
                            "--target update-docs, then review git diff")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(steps_dir "${WORK_DIR}/steps")
set(dir "${WORK_DIR}/run")
file(MAKE_DIRECTORY "${steps_dir}" "${dir}")

# ---- The case's steps, read from README.md ----
# Each step is a file in steps_dir, as readme_steps makes them; for "build",
# N.command and N.expected for the g++ line, whose output is the report.
include("${CMAKE_CURRENT_LIST_DIR}/readme_parse.cmake")
if(CASE STREQUAL "build")
  # Also a README whose install line or test command is missing fails here.
  readme_user_commands("${README}")
  set(count 0)
  foreach(line IN LISTS README_BUILD_LINES)
    readme_restore(line)
    if(line MATCHES "^g\\+\\+ ")
      math(EXPR count "${count} + 1")
      file(WRITE "${steps_dir}/${count}.command" "${line}")
      file(COPY_FILE "${REPORT}" "${steps_dir}/${count}.expected")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${README} shows no g++ line under \"## Build and run\"")
  endif()
else()
  readme_steps(count "${README}" "${CASE}" "${steps_dir}")
endif()

# ---- The tools that the commands need ----
set(all_commands "")
foreach(step RANGE 1 ${count})
  foreach(kind command sh)
    if(EXISTS "${steps_dir}/${step}.${kind}")
      file(READ "${steps_dir}/${step}.${kind}" command)
      string(APPEND all_commands "${command}\n")
    endif()
  endforeach()
endforeach()
set(has_diff FALSE)
foreach(step RANGE 1 ${count})
  if(EXISTS "${steps_dir}/${step}.diff")
    set(has_diff TRUE)
  endif()
endforeach()
# Looked up on PATH only, as the commands' shell looks them up.
foreach(tool strace valgrind script gdb patch)
  if(all_commands MATCHES "(^|[ \n'|;(])${tool} " OR (tool STREQUAL "patch" AND has_diff))
    find_program(tool_path ${tool} NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
    if(NOT tool_path)
      skip("${tool} is not installed")
      return()
    endif()
    set(probe "${tool_path}" -o /dev/null true)
    if(tool STREQUAL "valgrind")
      set(probe "${tool_path}" -q true)
    elseif(tool STREQUAL "script")
      set(probe "${tool_path}" -qc true /dev/null)
    elseif(tool STREQUAL "gdb")
      set(probe "${tool_path}" -q -batch -ex run true)
    elseif(tool STREQUAL "patch")
      set(probe "${tool_path}" --version)
    endif()
    execute_process(COMMAND ${probe} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors
                    INPUT_FILE /dev/null)
    if(NOT status EQUAL 0)
      string(STRIP "${errors}" errors)
      skip("${tool} cannot run here: ${errors}")
      return()
    endif()
  endif()
endforeach()
# probe(OUT_VAR NAME SOURCE COMMAND...): OUT_VAR is "" where COMMAND builds
# SOURCE as WORK_DIR/NAME and the program runs, else what went wrong.
function(probe out name source)
  file(WRITE "${WORK_DIR}/${name}.cpp" "${source}")
  execute_process(COMMAND ${ARGN} ${name}.cpp -o ${name} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    execute_process(COMMAND env -i ./${name} WORKING_DIRECTORY "${WORK_DIR}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  endif()
  set(why "")
  if(NOT status EQUAL 0)
    string(STRIP "${errors} (status ${status})" why)
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()
if(all_commands MATCHES "-fsanitize=address")
  probe(why asan "int main() { return 0; }\n" g++ -fsanitize=address)
  if(why)
    skip("AddressSanitizer cannot build or run a program here: ${why}")
    return()
  endif()
endif()
# A clang++ with libc++, as the commands name it; with a hardening mode, a
# libc++ that has them (18 or later).
if(all_commands MATCHES "(^|[ \n;&|(])(clang\\+\\+[-0-9]*) [^\n]*-stdlib=libc\\+\\+")
  set(compiler "${CMAKE_MATCH_2}")
  set(probe "#include <list>\n#ifndef _LIBCPP_VERSION\n#error not libc++\n#endif\n")
  set(wanted "libc++")
  if(all_commands MATCHES "_LIBCPP_HARDENING_MODE")
    string(APPEND probe "#if _LIBCPP_VERSION < 180000\n"
                        "#error libc++ before 18 has no hardening mode\n#endif\n")
    set(wanted "libc++ 18 or later")
  endif()
  find_program(compiler_path "${compiler}" NO_CACHE)
  if(NOT compiler_path)
    skip("${compiler} is not installed")
    return()
  endif()
  probe(why libcxx "${probe}int main() { return 0; }\n"
        "${compiler_path}" -std=c++17 -stdlib=libc++)
  if(why)
    skip("${compiler} with ${wanted} cannot build or run a program here: ${why}")
    return()
  endif()
endif()

# ---- The steps, run ----
file(COPY_FILE "${MAIN_CPP}" "${dir}/main.cpp")
file(MAKE_DIRECTORY "${dir}/build")
file(CREATE_LINK "${PROGRAM}" "${dir}/build/stack-demo" SYMBOLIC)
set(environment env -i "PATH=$ENV{PATH}" "HOME=${WORK_DIR}")
set(locales unset C C.UTF-8)
set(failures "")
set(mendable TRUE)
# The changes, rebased first for update-docs.
if(UPDATE)
  if(NOT DEFINED BASES_DIR)
    set(BASES_DIR "${WORK_DIR}/no-bases")
  endif()
  readme_rebase(why "${steps_dir}" ${count} "${MAIN_CPP}" "${BASES_DIR}" "${WORK_DIR}/rebase")
  if(NOT why STREQUAL "")
    fail("\n  ${why}")
  endif()
endif()
foreach(step RANGE 1 ${count})
  if(EXISTS "${steps_dir}/${step}.diff")
    # The change as patch makes it: exactly where its header says, or not
    # at all, without asking, without leftovers.
    set(diff "${steps_dir}/${step}.diff")
    if(EXISTS "${steps_dir}/${step}.rebased")
      set(diff "${steps_dir}/${step}.rebased")
    endif()
    readme_apply(why "${diff}" "${dir}")
    if(NOT why STREQUAL "")
      file(READ "${steps_dir}/${step}.line" fence_line)
      math(EXPR line "${fence_line} + 1")
      string(APPEND failures "\n  the diff on line ${line} does not apply exactly to the copy "
                             "of main.cpp: ${why}")
      break()
    endif()
    continue()
  endif()
  if(EXISTS "${steps_dir}/${step}.sh")
    file(READ "${steps_dir}/${step}.sh" script)
    execute_process(COMMAND ${environment} LANG=C.UTF-8 bash -e -c "${script}"
                    WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null OUTPUT_VARIABLE output
                    ERROR_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
      string(APPEND failures "\n  this step failed (status ${status}):\n${script}${output}")
      set(mendable FALSE)
      break()
    endif()
    continue()
  endif()
  file(READ "${steps_dir}/${step}.command" command)
  set(expected "${steps_dir}/${step}.expected")
  foreach(locale IN LISTS locales)
    set(lang LANG=${locale})
    set(label "${lang}")
    if(locale STREQUAL "unset")
      set(lang "")
      set(label "LANG unset")
    endif()
    # Standard error joins standard output in the order they are written.
    set(actual "${steps_dir}/${step}.${locale}")
    execute_process(COMMAND ${environment} ${lang} bash -c "exec 2>&1\n${command}"
                    WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null
                    OUTPUT_FILE "${actual}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      # A failure that the page means to show ends in "; echo $?" or the
      # like, which succeeds: this one would be shown as the report.
      file(READ "${actual}" said)
      string(REGEX REPLACE "\n$" "" said "${said}")
      string(REPLACE "\n" "\n    " said "${said}")
      string(APPEND failures "\n  $ ${command}\n  fails with status ${status} (${label}), where the "
                             "page shows no failure:\n    ${said}")
      set(mendable FALSE)
      break()
    endif()
    if(UPDATE AND locale STREQUAL "unset")
      file(COPY_FILE "${actual}" "${steps_dir}/${step}.actual")
      set(expected "${actual}")
      set(shows "LANG unset prints")
    elseif(NOT UPDATE)
      cmake_path(GET README FILENAME shows)
      set(shows "${shows} shows")
    endif()
    compare_bytes(difference "${expected}" "${actual}")
    if(NOT difference STREQUAL "")
      string(APPEND failures "\n  $ ${command}\n  with ${label}, prints other than ${shows}: "
                             "${difference}")
      if(UPDATE)
        set(mendable FALSE)
      endif()
      break()
    endif()
  endforeach()
endforeach()

# ---- The guards ----
# text_lines(OUT_VAR TEXT): TEXT's lines as a list, each escaped as the
# pages' lines are.
function(text_lines out text)
  readme_escape(text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# The outputs are held to them only once every command ran as the page
# shows; the prose and the line numbers always.
set(ran_clean FALSE)
if(failures STREQUAL "")
  set(ran_clean TRUE)
endif()
set(guard_failures "")
if(NOT CASE STREQUAL "build")
  include("${CMAKE_CURRENT_LIST_DIR}/../cmake/report-facts.cmake")
  stack_demo_report_facts("${MAIN_CPP}" "${REPORT}")
  file(READ "${steps_dir}/prose.txt" prose)
  file(READ "${steps_dir}/guards.txt" guards)
  file(READ "${MAIN_CPP}" source)
  file(READ "${REPORT}" report)
  # What the part's commands printed, and what else it names.
  set(outputs "\n")
  set(named "${prose}")
  set(report_shown FALSE)
  foreach(step RANGE 1 ${count})
    if(EXISTS "${steps_dir}/${step}.unset")
      file(READ "${steps_dir}/${step}.unset" output)
      string(APPEND outputs "${output}")
      if(output STREQUAL report)
        set(report_shown TRUE)
      endif()
    endif()
    foreach(kind command sh)
      if(EXISTS "${steps_dir}/${step}.${kind}")
        file(READ "${steps_dir}/${step}.${kind}" text)
        string(APPEND named " ${text}")
      endif()
    endforeach()
  endforeach()
  set(on_output FALSE)
  set(guarded_lines "")
  text_lines(guard_lines "${guards}")
  foreach(guard IN LISTS guard_lines)
    readme_restore(guard)
    if(guard MATCHES "^<!-- guard: output (line \"(.*)\"|is the report), from \"(.*)\" -->$")
      set(on_output TRUE)
      set(text "${CMAKE_MATCH_2}")
      set(phrase "${CMAKE_MATCH_3}")
      set(report_guard "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "[ \t\n]+" " " phrase "${phrase}")
      string(FIND "${prose}" "${phrase}" at)
      if(at EQUAL -1)
        string(APPEND guard_failures "\n  ${guard}\n  its prose does not say \"${phrase}\" (any more): "
                               "put the two back in agreement")
      endif()
      if(NOT ran_clean)
        continue()
      endif()
      if(report_guard STREQUAL "is the report")
        if(NOT report_shown)
          string(APPEND guard_failures "\n  no command's output is the report, which its prose says "
                                 "(\"${phrase}\")")
        endif()
        continue()
      endif()
      while(text MATCHES "\\$\\(\\(([^)]*)\\)\\)")
        set(expression "${CMAKE_MATCH_1}")
        string(REPLACE "pushes" "${STACK_DEMO_PUSH_NUMBER}" value "${expression}")
        string(REPLACE "pops" "${STACK_DEMO_POP_NUMBER}" value "${value}")
        math(EXPR value "${value}")
        string(REPLACE "$((${expression}))" "${value}" text "${text}")
      endwhile()
      string(FIND "${outputs}" "\n${text}\n" at)
      if(at EQUAL -1)
        string(APPEND guard_failures "\n  its output no longer shows the line \"${text}\", which its "
                               "prose states (\"${phrase}\"): the change to main.cpp broke what "
                               "the part shows; mend main.cpp, the part's diff or its prose and "
                               "guard")
      endif()
    elseif(guard MATCHES "^<!-- guard: line ([0-9]+) is the first line of main.cpp that holds \"(.*)\" -->$")
      set(number "${CMAKE_MATCH_1}")
      set(text "${CMAKE_MATCH_2}")
      list(APPEND guarded_lines ${number})
      string(FIND "${source}" "${text}" at)
      if(at EQUAL -1)
        string(APPEND guard_failures "\n  ${guard}\n  main.cpp has no line that holds \"${text}\"")
      else()
        string(SUBSTRING "${source}" 0 ${at} before)
        string(REGEX MATCHALL "\n" ends "${before}")
        list(LENGTH ends line)
        math(EXPR line "${line} + 1")
        if(NOT line EQUAL number)
          string(APPEND guard_failures "\n  ${guard}\n  that line of main.cpp is line ${line} now: make "
                                 "the part's \"line ${number}\" and \"break ${number}\" ${line}, "
                                 "and the guard too")
        endif()
      endif()
    else()
      string(APPEND guard_failures "\n  ${guard}\n  is no guard that readme_parse.cmake describes")
    endif()
  endforeach()
  if(NOT on_output)
    string(APPEND guard_failures "\n  no guard on its output: say in its prose what its output must "
                           "show, and add a guard for it (readme_parse.cmake says how)")
  endif()
  string(REGEX MATCHALL "(line|break) [0-9]+" numbers "${named}")
  foreach(found IN LISTS numbers)
    string(REGEX REPLACE "^[a-z]+ " "" number "${found}")
    if(NOT number IN_LIST guarded_lines)
      string(APPEND guard_failures "\n  it names \"${found}\" of main.cpp without a guard on that line")
    endif()
  endforeach()
  if(NOT guard_failures STREQUAL "")
    set(mendable FALSE)
    string(APPEND failures "${guard_failures}")
  endif()
endif()

if(NOT failures STREQUAL "")
  if(mendable AND NOT UPDATE)
    string(APPEND failures "${update_hint}")
  endif()
  fail("${failures}")
endif()
if(UPDATE)
  file(WRITE "${WORK_DIR}/done" "")
endif()
