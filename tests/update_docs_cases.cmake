# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# update-docs on a small page of its own, in a git checkout of its own, after
# each change of the table below: what it says, its status, and the page it
# leaves, byte for byte. And the page's diff case, run as its test without
# patch on the PATH, is skipped with the reason.
#
#   cmake -DPROGRAM=file -DREPORT=file -DWORK_DIR=dir -P update_docs_cases.cmake
cmake_minimum_required(VERSION 3.25...4.3)
foreach(var PROGRAM REPORT WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "update_docs_cases.cmake needs -D${var}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")
foreach(tool git patch)
  find_program(${tool}_path ${tool} NO_CACHE)
  if(NOT ${tool}_path)
    message(STATUS "readme: skipped: ${tool} is not installed")
    return()
  endif()
endforeach()

# The page: a Try-it whose diff adds a push and whose guard says how many
# pushes that makes, and one whose command counts the returns; its prose
# holds what the rewrite's own escapes are made of.
set(main_cpp [=[// One push and one pop.
int main()
{
    stack.push_front(std::string("A"));
    stack.pop_front();
    return 0;
}
]=])
set(page [=[# Page

## Try it

### Push another
<!-- guard: output line "$((pushes + 1))", from "One push more" -->

One push more; <open>, <semicolon>, <backslash>, <lt>, [ ] ; \ stay as they are:

```diff
--- main.cpp
+++ main.cpp
@@ -3,2 +3,3 @@
 {
+    stack.push_front(std::string("B"));
     stack.push_front(std::string("A"));
```

```console
$ grep -c push_front main.cpp
2
```

### Count the returns
<!-- guard: output line "1", from "one return" -->

There is one return:

```console
$ grep -c return main.cpp
1
```
]=])

set(failures "")
# scenario(NAME STATUS SAYS MAIN_FROM MAIN_TO PAGE_FROM PAGE_TO AFTER_FROM AFTER_TO):
# main.cpp and the page committed, then MAIN_FROM replaced by MAIN_TO in
# main.cpp and PAGE_FROM by PAGE_TO in the page; update-docs must exit with
# STATUS (0 or 1), say each of SAYS (a list), and leave the page as it was
# with AFTER_FROM replaced by AFTER_TO. With "blocked" after them, a folder
# stands where the page's new file would be written.
function(scenario name status says main_from main_to page_from page_to after_from after_to)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/src")
  file(WRITE "${dir}/src/main.cpp" "${main_cpp}")
  string(REPLACE "${page_from}" "${page_to}" this_page "${page}")
  file(WRITE "${dir}/src/page.md" "${this_page}")
  set(git "${git_path}" -C "${dir}/src" -c user.name=test -c user.email=test@example.invalid
      -c commit.gpgsign=false)
  execute_process(COMMAND ${git} init -q COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${git} add main.cpp page.md COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${git} commit -qm base COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "${main_from}" "${main_to}" changed "${main_cpp}")
  file(WRITE "${dir}/src/main.cpp" "${changed}")
  if(ARGN STREQUAL "blocked")
    file(MAKE_DIRECTORY "${dir}/src/page.md.update-docs")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DPAGES=${dir}/src/page.md"
                          "-DMAIN_CPP=${dir}/src/main.cpp" "-DPROGRAM=${PROGRAM}"
                          "-DREPORT=${REPORT}" "-DWORK_DIR=${dir}/work" -DJOBS=2
                          -P "${CMAKE_CURRENT_LIST_DIR}/update_docs.cmake"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE actual_status
                  TIMEOUT 120)
  set(wrong "")
  if(NOT actual_status EQUAL status)
    string(APPEND wrong "\n  exit status ${actual_status}, not ${status}")
  endif()
  foreach(said IN LISTS says)
    string(FIND "${output}" "${said}" at)
    if(at EQUAL -1)
      string(APPEND wrong "\n  it does not say \"${said}\"")
    endif()
  endforeach()
  string(REPLACE "${after_from}" "${after_to}" expected "${this_page}")
  file(WRITE "${dir}/expected.md" "${expected}")
  compare_bytes(difference "${dir}/expected.md" "${dir}/src/page.md")
  if(NOT difference STREQUAL "")
    string(APPEND wrong "\n  the page it leaves:${difference}")
  endif()
  if(EXISTS "${dir}/src/page.md.update-docs" AND NOT ARGN STREQUAL "blocked")
    string(APPEND wrong "\n  it leaves page.md.update-docs behind")
  endif()
  if(NOT wrong STREQUAL "")
    set(failures "${failures}\n${name}:${wrong}\nupdate-docs said:\n${output}" PARENT_SCOPE)
  endif()
endfunction()

# Two things it must say, a list.
set(conflict_says "page.md, try:push_another:\n  its diff on line 11 changes lines next to"
                  "\n  the diff as the page has it:\n    --- main.cpp\n    +++ main.cpp\n    @@ -3,2 +3,3 @@\n     {\n    +    stack.push_front")
set(typo_says "page.md, try:count_the_returns:\n  $ ./build/stack-dmeo\n  fails with status 127")
#        name            status says
#          main.cpp: from, to
#          the page: from, to
#          the page after: from, to
scenario(unchanged       0 "page.md is up to date"
  "" ""
  "" ""
  "" "")
scenario(rebased         0 "the diff on line 11, rebased onto main.cpp, its hunks now:\n    @@ -5,2 +5,3 @@"
  "// One push and one pop.\n" "// One push and one pop.\n//\n//\n"
  "" ""
  "@@ -3,2 +3,3 @@" "@@ -5,2 +5,3 @@")
scenario(new_output      0 "the output of $ grep -c push_front main.cpp\n    @@ -1 +1 @@\n    -2\n    +3"
  "    stack.pop_front();\n" "    stack.pop_front();\n    stack.push_front(std::string(\"C\"));\n"
  "" ""
  "push_front main.cpp\n2\n" "push_front main.cpp\n3\n")
# Each part that cannot be mended, at once: a diff that no merge can move,
# and a command that fails where the page shows no failure.
scenario(conflict_and_typo 1 "${conflict_says};${typo_says};2 of the pages' 2 parts cannot be mended"
  "{\n    stack.push_front" "{\n    stack.emplace_front(\"Z\");\n    stack.push_front"
  "$ grep -c return main.cpp" "$ ./build/stack-dmeo"
  "" "")
# A page that cannot be written whole is left as it was.
scenario(write_blocked   1 "page.md could not be written whole"
  "// One push and one pop.\n" "// One push and one pop.\n//\n//\n"
  "" ""
  "" ""
  blocked)
# What the part's prose says its output shows, broken by a change whose
# output update-docs could otherwise take.
scenario(meaning_broken  1 "its output no longer shows the line \"2\", which its prose states (\"One push more\")"
  "    return 0;\n" "    return 0; // not a push_front\n"
  "" ""
  "" "")
# A line number that the prose names: held to main.cpp by its guard, which
# a line added above it breaks; and named without a guard at all.
scenario(line_moved      1 "that line of main.cpp is line 7 now: make the part's \"line 6\""
  "// One push and one pop.\n" "// One push and one pop.\n//\n"
  "There is one return:\n" "<!-- guard: line 6 is the first line of main.cpp that holds \"return 0\" -->\nThere is one return, on line 6:\n"
  "" "")
scenario(line_unguarded  1 "it names \"line 6\" of main.cpp without a guard on that line"
  "" ""
  "There is one return:\n" "There is one return, on line 6:\n"
  "" "")

# ---- Without patch, the diff case is skipped ----
set(dir "${WORK_DIR}/without_patch")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}/empty-path")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${dir}/empty-path" "${CMAKE_COMMAND}"
                        "-DREADME=${WORK_DIR}/unchanged/src/page.md" -DCASE=try:push_another
                        "-DMAIN_CPP=${WORK_DIR}/unchanged/src/main.cpp" "-DPROGRAM=${PROGRAM}"
                        "-DREPORT=${REPORT}" "-DWORK_DIR=${dir}/work"
                        -P "${CMAKE_CURRENT_LIST_DIR}/readme.cmake"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT output MATCHES "readme: skipped: patch is not installed")
  string(APPEND failures "\nwithout_patch: status ${status}, and not skipped for want of patch:"
                         "\n${output}")
endif()

if(NOT failures STREQUAL "")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "update-docs does not do what the table says (above)")
endif()
