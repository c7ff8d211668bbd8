# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A changed main.cpp never stops or hangs the build: for each change below,
# made after main.cpp's pops, page-of.cmake as the build runs it (STRICT
# OFF) succeeds within its bounds, says in one line why the page is not made
# (or makes it, where it can), and leaves neither the old page nor a work
# file behind; two runs at once in one folder make the same page as one:
#
#   cmake -DPAGE_OF=page-of.cmake -DMAIN_CPP=main.cpp -DWORK_DIR=dir
#         -P check_failures.cmake
#
# All the runs go at once. The time limit is 3 s for the endless loop and
# 30 s for the others, the step limit 200, so that the suite waits little.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/../tests/compare_bytes.cmake")

foreach(setting PAGE_OF MAIN_CPP WORK_DIR)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "check_failures.cmake needs -D${setting}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# A gdb without Python, as gdb-minimal answers a Python script.
file(WRITE "${WORK_DIR}/gdb-without-python"
  "#!/bin/sh\necho 'Python scripting is not supported in this copy of GDB.' >&2\nexit 1\n")
file(CHMOD "${WORK_DIR}/gdb-without-python" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# name | the lines added after the pops (% for a semicolon, \n between
# lines) | the gdb | what the one line says ("made": the page is made).
set(cases
  endless_loop "for (volatile int spin = 0% spin >= 0% spin = 0) {}" ""
    "main did not return within 3 s (stopped at main.cpp:43: an endless loop?)"
  crash "*static_cast<volatile int*>(nullptr) = 1%" ""
    "the program got SIGSEGV at main.cpp:43"
  abort "std::abort()%" ""
    "the program got SIGABRT at main.cpp:43"
  exit "std::exit(3)%" ""
    "the program exited with status 3 before main returned"
  many_steps "for (volatile int i = 0% i < 1000% i = i + 1) {\n        stack.size()%\n    }" ""
    "main did not return within 200 steps"
  much_output "for (%%) {\n        std::cout << std::string(4096, 'x')%\n    }" ""
    "the program wrote more than 16384 bytes to standard output (stopped at main.cpp:44)"
  no_python "" "${WORK_DIR}/gdb-without-python"
    "${WORK_DIR}/gdb-without-python has no Python, which the trace is written in (on Debian: apt-get install gdb)"
  no_build "this is not C++%" ""
    "does not build for the trace: "
  reads_input "std::string line%\n    std::getline(std::cin, line)%" ""
    "made")

file(STRINGS "${MAIN_CPP}" lines)
set(failures "")
# Each run as a shell command that keeps its own standard error, status and
# seconds, so that execute_process can run them all at once, as a pipeline
# in which no command's output reaches the next. (Lines, not ';', which
# would split it in a CMake list.)
set(runner [=[started=$(date +%s)
"$@" > /dev/null 2> "$0.err"
echo "$? $(($(date +%s) - started))" > "$0.status"]=])
set(commands "")
set(names "")
set(table "${cases}")
while(table)
  list(POP_FRONT table name added gdb expected)
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}/work")
  # main.cpp with the line added after its last pop.
  set(text "")
  foreach(line IN LISTS lines)
    string(APPEND text "${line}\n")
    if(line MATCHES "^    stack\\.pop_front\\(\\);$")
      set(last_pop "${text}")
    endif()
  endforeach()
  string(LENGTH "${last_pop}" at)
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(REPLACE "\\n" "\n" added "${added}")
  string(REPLACE "%" ";" added "${added}")
  if(added)
    set(added "    ${added}\n")
  endif()
  file(WRITE "${dir}/main.cpp" "${last_pop}${added}${rest}")
  # A page of an earlier run, which must not outlive a failed one.
  file(WRITE "${dir}/lesson.html" "an earlier page\n")
  set(gdb_setting "")
  if(gdb)
    set(gdb_setting "-DGDB=${gdb}")
  endif()
  # 3 s for the endless loop, to wait it out soon; the others must not meet
  # the time limit before their own cause, however busy the machine.
  set(time_limit 30)
  if(name STREQUAL "endless_loop")
    set(time_limit 3)
  endif()
  list(APPEND commands COMMAND sh -c "${runner}" "${dir}/run" "${CMAKE_COMMAND}"
    "-DSOURCE=${dir}/main.cpp" "-DPAGE=${dir}/lesson.html" "-DDIR=${dir}/work" -DSTRICT=OFF
    -DTIME_LIMIT=${time_limit} -DSTEP_LIMIT=200 ${gdb_setting} -P "${PAGE_OF}")
endwhile()

# Two runs at once in one folder, beside the cases, against one run alone
# after them.
set(concurrent "${WORK_DIR}/concurrent")
foreach(copy alone both)
  file(MAKE_DIRECTORY "${concurrent}/${copy}")
endforeach()
set(run "${CMAKE_COMMAND}" "-DSOURCE=${MAIN_CPP}" "-DDIR=${concurrent}/work")
foreach(copy 1 2)
  list(APPEND commands COMMAND sh -c "${runner}" "${concurrent}/run${copy}" ${run}
    "-DPAGE=${concurrent}/both/lesson.html" -P "${PAGE_OF}")
endforeach()
execute_process(${commands} INPUT_FILE /dev/null TIMEOUT 90)

while(cases)
  list(POP_FRONT cases name added gdb expected)
  set(dir "${WORK_DIR}/${name}")
  set(status "none")
  set(seconds "?")
  set(errors "")
  if(EXISTS "${dir}/run.status")
    file(STRINGS "${dir}/run.status" result LIMIT_COUNT 1)
    separate_arguments(result UNIX_COMMAND "${result}")
    list(GET result 0 status)
    list(GET result 1 seconds)
    file(READ "${dir}/run.err" errors)
  endif()
  file(GLOB left "${dir}/work/run-*" "${dir}/lesson.html.*")
  set(problem "")
  if(NOT status EQUAL 0)
    set(problem "status ${status}")
  elseif(left)
    set(problem "left behind: ${left}")
  elseif(expected STREQUAL "made")
    if(errors OR NOT EXISTS "${dir}/work/trace.json")
      set(problem "no page made")
    else()
      file(READ "${dir}/lesson.html" page)
      if(page STREQUAL "an earlier page\n")
        set(problem "no page made")
      endif()
    endif()
  elseif(EXISTS "${dir}/lesson.html" OR EXISTS "${dir}/work/trace.json")
    set(problem "the earlier page or trace is still there")
  elseif(NOT errors MATCHES "^lesson\\.html not made: ([^\n]*) \\(details: [^\n]*\\)\n$")
    set(problem "not one line \"lesson.html not made: CAUSE (details: LOG)\"")
  else()
    string(FIND "${CMAKE_MATCH_1}" "${expected}" found)
    if(found EQUAL -1)
      set(problem "another cause")
    endif()
  endif()
  if(problem)
    string(APPEND failures "\n${name}: ${problem}, in ${seconds} s; expected \"${expected}\";"
      " standard error:\n${errors}")
  else()
    message(STATUS "${name}: ${seconds} s: ${errors}")
  endif()
endwhile()

execute_process(COMMAND ${run} "-DPAGE=${concurrent}/alone/lesson.html" -P "${PAGE_OF}"
  INPUT_FILE /dev/null TIMEOUT 60 RESULT_VARIABLE status ERROR_VARIABLE alone OUTPUT_QUIET)
set(both_errors "")
set(both_statuses "")
foreach(copy 1 2)
  set(result "none")
  if(EXISTS "${concurrent}/run${copy}.status")
    file(STRINGS "${concurrent}/run${copy}.status" result LIMIT_COUNT 1)
    string(REGEX REPLACE " .*" "" result "${result}")
    file(READ "${concurrent}/run${copy}.err" copy_errors)
    string(APPEND both_errors "${copy_errors}")
  endif()
  list(APPEND both_statuses "${result}")
endforeach()
if(NOT status EQUAL 0 OR NOT both_statuses STREQUAL "0;0")
  string(APPEND failures "\nconcurrent: statuses ${status}, ${both_statuses}: ${alone}${both_errors}")
else()
  compare_bytes(difference "${concurrent}/alone/lesson.html" "${concurrent}/both/lesson.html")
  if(difference)
    string(APPEND failures "\nconcurrent: the page of two runs at once differs from one made "
      "alone:\n${difference}")
  endif()
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
