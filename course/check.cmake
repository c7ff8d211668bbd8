# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks a student's answer to one of the exercises in course/exercises/:
#
#   cmake "-DEXERCISE=own-stack" "-DANSWER=my_stack.cpp" -P course/check.cmake
#
# (the quotes keep PowerShell from splitting an argument at its dot)
# The same on Linux, macOS and Windows, with CMake 3.25 or later and any C++
# compiler that CMake finds (GCC, Clang or MSVC; the environment's CXX picks
# another, CXXFLAGS adds flags). It builds the answer in a build folder of its
# own (WORK, by default stack_demo_check_USER/EXERCISE under the system's
# temporary folder) with warnings, the sanitizers and the library's debug mode where
# this compiler has them (check/CMakeLists.txt), runs it, bounded in time
# (RUN_SECONDS, default 10) and output, and compares its output byte for byte
# with the exercise's expected.txt (CR LF line ends on Windows). Where the
# exercise's exercise.cmake asks for it, the answer's source is read for what
# it must and must not use, and a build with counting operator new and delete
# (check/count_new.cpp) compares its allocations with the model answer's.
# SANITIZE=OFF leaves the sanitizers out, to see what the check finds without.
#
# Exit 0 only for an answer that does what the exercise asks; otherwise it
# says why, in words, with the lines of the answer concerned, and exits 1.
cmake_minimum_required(VERSION 3.25...4.3)

set(course "${CMAKE_CURRENT_LIST_DIR}")
if(NOT RUN_SECONDS)
  set(RUN_SECONDS 10)
endif()
set(output_limit "64 KiB")
set(failed FALSE)

# say(TEXT...): a line or lines for the student, its pieces joined.
function(say text)
  foreach(more IN LISTS ARGN)
    string(APPEND text "${more}")
  endforeach()
  message(NOTICE "${text}")
endfunction()

# reason(TEXT...): one thing that is wrong, its pieces joined; the check fails.
function(reason text)
  foreach(more IN LISTS ARGN)
    string(APPEND text "${more}")
  endforeach()
  message(NOTICE "Wrong: ${text}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

include("${course}/check/output.cmake")
include("${course}/check/explain.cmake")

# run(PROGRAM NAME): runs PROGRAM with empty input, its output and errors in
# files, bounded in time; sets NAME_status, NAME_out and NAME_err.
function(run program name)
  set(base "${work}/run/${name}")
  file(WRITE "${work}/run/empty.txt" "")
  file(REMOVE "${base}.out" "${base}.err")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${work}/run"
    INPUT_FILE "${work}/run/empty.txt" OUTPUT_FILE "${base}.out" ERROR_FILE "${base}.err"
    RESULT_VARIABLE status TIMEOUT ${RUN_SECONDS})
  read_output(output "${base}.out")
  read_output(errors "${base}.err")
  set(${name}_status "${status}" PARENT_SCOPE)
  set(${name}_out "${output}" PARENT_SCOPE)
  set(${name}_err "${errors}" PARENT_SCOPE)
endfunction()

# ---- What to check ----
set(exercises "")
file(GLOB found LIST_DIRECTORIES true RELATIVE "${course}/exercises" "${course}/exercises/*")
foreach(slug IN LISTS found)
  if(EXISTS "${course}/exercises/${slug}/exercise.cmake")
    list(APPEND exercises "${slug}")
  endif()
endforeach()
list(JOIN exercises ", " exercise_names)
set(usage "cmake \"-DEXERCISE=NAME\" \"-DANSWER=your_file.cpp\" -P ${CMAKE_CURRENT_LIST_FILE}")
if(NOT EXERCISE OR NOT EXERCISE IN_LIST exercises)
  if(EXERCISE)
    say("There is no exercise \"${EXERCISE}\". The exercises are: ${exercise_names}.")
  else()
    say("Say which exercise: ${usage}\nThe exercises are: ${exercise_names}.")
  endif()
  set(failed TRUE)
  set(stop TRUE)
elseif(NOT ANSWER)
  say("Say which file is your answer: ${usage}")
  set(failed TRUE)
  set(stop TRUE)
else()
  file(TO_CMAKE_PATH "${ANSWER}" answer)
  get_filename_component(answer "${answer}" ABSOLUTE)
  if(NOT EXISTS "${answer}" OR IS_DIRECTORY "${answer}")
    say("There is no file ${ANSWER} (here: ${CMAKE_CURRENT_SOURCE_DIR}).")
    set(failed TRUE)
    set(stop TRUE)
  endif()
endif()

if(NOT stop)
  set(exercise "${course}/exercises/${EXERCISE}")
  set(count "")
  set(long_texts OFF)
  set(require "")
  set(forbid "")
  include("${exercise}/exercise.cmake")
  get_filename_component(answer_name "${answer}" NAME)
  set(answer_shown "${ANSWER}")
  string(REGEX REPLACE "([][.+*?()^$|\\])" "\\\\\\1" answer_regex "${answer_name}")
  if(WORK)
    file(TO_CMAKE_PATH "${WORK}" work)
    get_filename_component(work "${work}" ABSOLUTE)
  else()
    set(temp "")
    foreach(folder IN ITEMS "$ENV{TMPDIR}" "$ENV{TEMP}" "$ENV{TMP}" "/tmp")
      if(NOT temp AND folder AND IS_DIRECTORY "${folder}")
        file(TO_CMAKE_PATH "${folder}" temp)
      endif()
    endforeach()
    if(NOT temp)
      say("There is no temporary folder (TMPDIR, TEMP or /tmp): give one with -DWORK=folder.")
      set(failed TRUE)
      set(stop TRUE)
    endif()
    # One folder for each user: a shared /tmp holds other users' folders too.
    set(user "$ENV{USER}$ENV{USERNAME}")
    string(MAKE_C_IDENTIFIER "stack-demo-check-${user}" folder)
    set(work "${temp}/${folder}/${EXERCISE}")
  endif()
endif()

if(NOT stop)
  file(MAKE_DIRECTORY "${work}/run")

  # ---- What the source uses ----
  file(READ "${answer}" source)
  string(REGEX REPLACE "//[^\n]*" "" code "${source}")
  while(require)
    list(POP_FRONT require pattern words)
    if(NOT code MATCHES "${pattern}")
      reason("${words}.")
    endif()
  endwhile()
  while(forbid)
    list(POP_FRONT forbid pattern words)
    if(code MATCHES "${pattern}")
      string(STRIP "${CMAKE_MATCH_0}" used)
      string(FIND "${code}" "${CMAKE_MATCH_0}" offset)
      string(SUBSTRING "${code}" 0 ${offset} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines line)
      math(EXPR line "${line} + 1")
      reason("${answer_shown}:${line} uses ${used}: ${words}.")
    endif()
  endwhile()

  # ---- Build ----
  # Counted builds compare with the model answer, built alike.
  set(count_answer "")
  set(count_model "")
  if(count)
    set(count_answer "${answer}")
    set(count_model "${exercise}/answer.cpp")
    if(long_texts)
      foreach(name IN ITEMS answer model)
        file(READ "${count_${name}}" text)
        string(REGEX REPLACE "\"([ABCD])\"" "\"\\1 is longer than the small buffer\"" text "${text}")
        file(WRITE "${work}/run/long-${name}.cpp" "${text}")
        set(count_${name} "${work}/run/long-${name}.cpp")
      endforeach()
    endif()
  endif()
  set(no_sanitize OFF)
  if(DEFINED SANITIZE AND NOT SANITIZE)
    set(no_sanitize ON)
  endif()
  set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:color=never")
  set(asan "handle_abort=1:color=never")
  if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    string(APPEND asan ":detect_leaks=1")
  endif()
  set(ENV{ASAN_OPTIONS} "${asan}")
  # What the build found it can use (the sanitizers) holds for the environment it
  # was found in: a preloaded library, as libfaketime is, keeps AddressSanitizer
  # from running. In another one, the build is made afresh; so it is for a check
  # run from another copy of stack-demo, whose build CMake would refuse.
  set(found_in "LD_PRELOAD=$ENV{LD_PRELOAD}\nsource=${course}\n")
  if(EXISTS "${work}/build/environment.txt")
    file(READ "${work}/build/environment.txt" made_in)
    if(NOT made_in STREQUAL found_in)
      file(REMOVE_RECURSE "${work}/build")
    endif()
  endif()
  file(MAKE_DIRECTORY "${work}/build")
  file(WRITE "${work}/build/environment.txt" "${found_in}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${course}/check" -B "${work}/build"
      -DCMAKE_BUILD_TYPE=Debug "-DCHECK_ANSWER=${answer}" "-DCHECK_SANITIZE_OFF=${no_sanitize}"
      "-DCHECK_COUNT_ANSWER=${count_answer}" "-DCHECK_COUNT_MODEL=${count_model}"
      "-DCHECK_RUN_SECONDS=${RUN_SECONDS}"
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log TIMEOUT 180)
  if(NOT status EQUAL 0)
    if(log MATCHES "Could not find compiler set in environment variable CXX")
      say("The environment's CXX names a compiler that is not there, \"$ENV{CXX}\": set it to "
        "one that is installed, or unset it.")
    elseif(log MATCHES "No CMAKE_CXX_COMPILER could be found|CMAKE_CXX_COMPILER.*not (a full path|found)")
      say("No C++ compiler found. Install one: on Debian or Ubuntu `sudo apt-get install g++`, "
        "on macOS `xcode-select --install`, on Windows Visual Studio with \"Desktop development "
        "with C++\" (then run this from its Developer PowerShell).")
    elseif(log MATCHES "CMAKE_MAKE_PROGRAM is not set")
      say("No build tool found for CMake's generator: install make, or ninja and set "
        "CMAKE_GENERATOR=Ninja.")
    else()
      say("CMake could not set up the build (status ${status}):\n${log}")
    endif()
    set(failed TRUE)
    set(stop TRUE)
  endif()
endif()

if(NOT stop)
  include("${work}/build/modes.cmake")
  if(check_symbolizer AND NOT DEFINED ENV{ASAN_SYMBOLIZER_PATH})
    set(ENV{ASAN_SYMBOLIZER_PATH} "${check_symbolizer}")
  endif()
  list(JOIN check_with ", " with)
  string(REGEX REPLACE ", ([^,]*)$" " and \\1" with "${with}")
  say("Built with ${with}.")
  foreach(note IN LISTS check_notes)
    say("Note: ${note}.")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/build" --config Debug
      --target answer
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log TIMEOUT 180)
  string(REPLACE "\r" "" log "${log}")
  lines_of(lines "${log}")
  set(messages "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${answer_regex}.*[Ww]arning|[Ee]rror|undefined reference|unresolved external"
        AND NOT line MATCHES "^(g?make|ninja|MSBuild)|[*][*][*]")
      restore_line(line "${line}")
      string(APPEND messages "  ${line}")
    endif()
  endforeach()
  if(NOT status EQUAL 0 AND NOT messages)
    # A build tool whose messages look like none of these: its last lines.
    list(LENGTH lines size)
    if(size GREATER 20)
      math(EXPR first "${size} - 20")
      list(SUBLIST lines ${first} 20 lines)
    endif()
    foreach(line IN LISTS lines)
      restore_line(line "${line}")
      string(APPEND messages "  ${line}")
    endforeach()
  endif()
  if(NOT status EQUAL 0)
    if(status MATCHES "timeout")
      reason("the build did not end within 180 s.")
    else()
      reason("${answer_shown} does not build. The compiler says:\n${messages}")
    endif()
    set(stop TRUE)
  elseif(messages)
    say("Warnings (the check does not fail for them, but read them):\n${messages}")
  endif()
endif()

# ---- Run ----
if(NOT stop)
  include("${work}/build/programs-Debug.cmake")
  run("${answer_program}" answer)
  set(expected_file "${exercise}/expected.txt")
  file(READ "${expected_file}" expected)
  if(CMAKE_HOST_WIN32)
    string(REPLACE "\n" "\r\n" expected "${expected}")
  endif()
  # Compared as bytes, whole: CMake's strings would stop at a NUL.
  file(WRITE "${work}/run/expected.txt" "${expected}")
  file(READ "${work}/run/expected.txt" expected_bytes HEX)
  file(READ "${work}/run/answer.out" answer_bytes HEX)
  explain(words "${answer_err}")
  set(stopped FALSE)
  if(answer_status MATCHES "timeout" OR words MATCHES "endless output")
    set(stopped TRUE)
  endif()
  if(answer_status MATCHES "timeout")
    reason("your program did not end within ${RUN_SECONDS} s: an endless loop? It was stopped.")
  elseif(words)
    reason("${words}")
  elseif(NOT answer_status EQUAL 0)
    set(tail "")
    if(answer_err)
      string(REGEX REPLACE "\n$" "" tail "${answer_err}")
      set(tail " It says:\n${tail}")
    endif()
    reason("your program ended with status ${answer_status}, where it should end with 0.${tail}")
  endif()
  if(answer_bytes STREQUAL expected_bytes)
    string(REGEX REPLACE "\n$" "" text "${answer_out}")
    lines_of(lines "${expected}")
    list(LENGTH lines lines)
    say("The output, as expected (${lines} lines):\n${text}")
  elseif(answer_status EQUAL 0)
    # The output of a run that failed is not compared: what stopped it comes first.
    differences(text "${expected}" "${answer_out}")
    string(CONCAT text "the output is not the expected one (${expected_file}); the lines "
      "that differ, · a blank, \\t a tab, \\r a carriage return:\n${text}")
    reason("${text}")
  endif()
endif()

# ---- Count ----
if(NOT stop AND NOT stopped AND count)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/build" --config Debug
      --target count_answer count_model
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log TIMEOUT 180)
  foreach(name IN ITEMS answer model)
    set(counts "${work}/run/counts-${name}.txt")
    file(REMOVE "${counts}")
    set(ENV{CHECK_COUNTS} "${counts}")
    if(status EQUAL 0)
      run("${count_${name}_program}" count_${name})
    endif()
    set(${name}_counts "")
    if(EXISTS "${counts}")
      file(STRINGS "${counts}" ${name}_counts REGEX "^[0-9]+ [0-9]+$")
      separate_arguments(${name}_counts UNIX_COMMAND "${${name}_counts}")
    endif()
  endforeach()
  unset(ENV{CHECK_COUNTS})
  if(NOT status EQUAL 0 OR NOT model_counts)
    reason("the allocations could not be counted: the counted build did not build, or the "
      "model answer did not run to its end.")
  elseif(NOT count_answer_status EQUAL 0 OR NOT count_answer_out STREQUAL count_model_out)
    # Without the sanitizers, a read of a freed block may find its old bytes. Where
    # the run above failed, that says more, and the counts say nothing.
    set(what "prints other output")
    if(count_answer_err MATCHES "check: output limit passed")
      set(what "writes more than ${output_limit}")
    elseif(NOT count_answer_status EQUAL 0)
      set(what "ends with status ${count_answer_status}")
    endif()
    if(NOT failed)
      reason("in a build whose freed blocks are overwritten, your program ${what}: it reads "
        "memory that it freed, as through a reference into a popped node?")
    endif()
  else()
    list(GET answer_counts 0 allocated)
    list(GET answer_counts 1 freed)
    list(GET model_counts 0 model_allocated)
    list(GET model_counts 1 model_freed)
    set(texts "")
    if(long_texts)
      set(texts ", with \"A\" to \"D\" made too long for the string's small buffer")
    endif()
    if(count STREQUAL "allocations")
      if(allocated GREATER model_allocated)
        reason("a copy where the exercise asks for a move: your program allocates ${allocated} "
          "blocks, the model answer ${model_allocated} (counted by operator new${texts}).")
      else()
        say("Allocations: ${allocated}, as few as the model answer's${texts}.")
      endif()
    else()
      math(EXPR left "${allocated} - ${freed}")
      math(EXPR model_left "${model_allocated} - ${model_freed}")
      if(left GREATER model_left)
        math(EXPR left "${left} - ${model_left}")
        reason("${left} block(s) that your program allocates with new are never deleted: "
          "every node must be freed (counted by operator new and delete).")
      else()
        say("Every block allocated with new is freed: ${allocated} allocated, ${freed} freed.")
      endif()
    endif()
  endif()
endif()

# ---- Verdict ----
if(NOT failed)
  say("Passed: your answer does what ${EXERCISE} asks.")
  return()
endif()
if(NOT stop OR ANSWER)
  say("Not passed: ${EXERCISE}, for the reasons above.")
endif()
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
  cmake_language(EXIT 1)
endif()
message(FATAL_ERROR "Not passed.")
