# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The one reader of the learners' pages' conventions (README.md, OUTPUT.md),
# for every test that reads them and for the update-docs target:
#
# - A "## " line starts a section and a "### " line a part of it. Both are
#   named by their slug: the heading in lower case, each run of other
#   characters than letters and digits one "_", none at either end.
# - A fenced block opens with ``` and its language (console, sh, diff; none
#   is text) and closes with a line of ``` alone. A block between a
#   "<details>" line and a "</details>" line is collapsed on the page (an
#   answer), and read as any other.
# - A ```console block is a transcript: a line starting "$ " is a command,
#   and the lines after it up to the next command or the block's end are
#   exactly what it prints, standard output and standard error as one
#   terminal shows them.
# - A ```sh block is a step that succeeds without a word; a ```diff block is
#   a change to a file, a unified diff that patch applies exactly (no fuzz).
#   No page changes a file with sed -i: a change is shown as a diff.
# - "## Build and run" has one ```sh block: the install line (starting
#   "sudo apt-get install ") and the build commands, one complete command a
#   line; "## Run every test" has one ```sh block with the one test command.
#   Blank lines and lines starting "#" in them are not commands, and these
#   blocks are no steps of any case.
# - Each "### " part of "## Try it" is a Try-it, and each "### " part of
#   "## Exercises" an exercise, whose answer is in a <details> block: the
#   part's transcripts, steps and diffs, in order. The other sections'
#   ```console blocks are their sections' transcripts.
#
# Included, it gives:
#   readme_cases(OUT_VAR PAGE)
#     the cases the page shows: "build" (its g++ line, if it has "## Build
#     and run"), "section:SLUG" for each section with transcripts,
#     "try:SLUG" for each Try-it, "exercise:SLUG" for each exercise
#   readme_steps(COUNT_VAR PAGE CASE DIR)
#     a case's steps as files in DIR, numbered in the order of the page:
#     N.command and N.expected for a transcript's command and its output,
#     and N.line, the command's line number on the page; N.sh for a step;
#     N.diff for a change
#   readme_rewrite(PAGE DIRS NEW_PAGE)
#     the page again, with each command's output in DIRS (readme_steps'
#     folders, each with an N.actual for every N.command) in place of what it
#     shows, to NEW_PAGE; every other byte as it was
#   readme_apply_diff(ERROR_VAR DIFF DIR)
#     a change (an N.diff) applied to DIR's files as the suite applies it;
#     ERROR_VAR says why it did not apply, or is empty
#   readme_user_commands(README)
#     README_INSTALL_LINE, README_BUILD_LINES (a list, items escaped as
#     readme_restore undoes) and README_TEST_COMMAND
# Run as a script, it prints one of those, one command a line:
#   cmake -DREADME=file -DLIST=install|build|test -P readme_parse.cmake
include_guard(GLOBAL)

# readme_escape(VAR): a page's text, with ; [ ] and \ kept out of the way
# of the list that its lines become; readme_restore(VAR): a line as it is on
# the page, from such a list item.
macro(readme_escape var)
  string(REPLACE "\\" "<backslash>" ${var} "${${var}}")
  string(REPLACE ";" "<semicolon>" ${var} "${${var}}")
  string(REPLACE "[" "<open>" ${var} "${${var}}")
  string(REPLACE "]" "<close>" ${var} "${${var}}")
endmacro()
macro(readme_restore var)
  string(REPLACE "<semicolon>" ";" ${var} "${${var}}")
  string(REPLACE "<open>" "[" ${var} "${${var}}")
  string(REPLACE "<close>" "]" ${var} "${${var}}")
  string(REPLACE "<backslash>" "\\" ${var} "${${var}}")
endmacro()

# readme_slug(OUT_VAR HEADING)
function(readme_slug out heading)
  string(TOLOWER "${heading}" heading)
  string(REGEX REPLACE "[^a-z0-9]+" "_" heading "${heading}")
  string(REGEX REPLACE "^_|_$" "" heading "${heading}")
  set(${out} "${heading}" PARENT_SCOPE)
endfunction()

# readme_parse(PAGE): the page's blocks, in the caller's scope:
# README_BLOCKS, their numbers in order, and for each N README_BLOCK_N_SECTION
# and README_BLOCK_N_PART (the slugs of its section and part, "" before the
# first), README_BLOCK_N_FENCE, README_BLOCK_N_DETAILS (TRUE inside a
# <details> block), README_BLOCK_N_FIRST (the line number of its first line)
# and README_BLOCK_N_LINES (its lines, escaped); README_TRY_PARTS and
# README_EXERCISE_PARTS, the slugs of the parts of "## Try it" and of
# "## Exercises", in order; README_SECTIONS, the slugs of the sections.
function(readme_parse readme)
  file(READ "${readme}" text)
  readme_escape(text)
  string(REPLACE "\n" ";" lines "${text}")
  set(section "")
  set(part "")
  set(sections "")
  set(blocks "")
  set(try_parts "")
  set(exercise_parts "")
  set(block 0)
  set(fence "")
  set(details FALSE)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(fence STREQUAL "")
      if(line MATCHES "^## (.*)$")
        readme_slug(section "${CMAKE_MATCH_1}")
        list(APPEND sections "${section}")
        set(part "")
      elseif(line MATCHES "^### (.*)$")
        readme_slug(part "${CMAKE_MATCH_1}")
        if(section STREQUAL "try_it")
          list(APPEND try_parts "${part}")
        elseif(section STREQUAL "exercises")
          list(APPEND exercise_parts "${part}")
        endif()
      elseif(line MATCHES "^<details>")
        set(details TRUE)
      elseif(line MATCHES "^</details>")
        set(details FALSE)
      elseif(line MATCHES "^```([a-z]*)$")
        set(fence "${CMAKE_MATCH_1}")
        if(fence STREQUAL "")
          set(fence "text")
        endif()
        math(EXPR block "${block} + 1")
        list(APPEND blocks ${block})
        set(README_BLOCK_${block}_SECTION "${section}" PARENT_SCOPE)
        set(README_BLOCK_${block}_PART "${part}" PARENT_SCOPE)
        set(README_BLOCK_${block}_FENCE "${fence}" PARENT_SCOPE)
        set(README_BLOCK_${block}_DETAILS "${details}" PARENT_SCOPE)
        math(EXPR first_line "${number} + 1")
        set(README_BLOCK_${block}_FIRST "${first_line}" PARENT_SCOPE)
        set(block_lines "")
        set(first TRUE)
      endif()
    elseif(line STREQUAL "```")
      set(README_BLOCK_${block}_LINES "${block_lines}" PARENT_SCOPE)
      set(fence "")
    elseif(first)
      set(block_lines "${line}")
      set(first FALSE)
    else()
      string(APPEND block_lines ";${line}")
    endif()
  endforeach()
  if(NOT fence STREQUAL "")
    message(FATAL_ERROR "${readme}: its last ``` block is never closed")
  endif()
  if(details)
    message(FATAL_ERROR "${readme}: its last <details> block is never closed")
  endif()
  set(README_BLOCKS "${blocks}" PARENT_SCOPE)
  set(README_SECTIONS "${sections}" PARENT_SCOPE)
  set(README_TRY_PARTS "${try_parts}" PARENT_SCOPE)
  set(README_EXERCISE_PARTS "${exercise_parts}" PARENT_SCOPE)
endfunction()

function(readme_cases out readme)
  readme_parse("${readme}")
  set(cases "")
  if("build_and_run" IN_LIST README_SECTIONS)
    set(cases build)
  endif()
  foreach(block IN LISTS README_BLOCKS)
    set(section "${README_BLOCK_${block}_SECTION}")
    if(README_BLOCK_${block}_FENCE STREQUAL "console" AND NOT section MATCHES "^(try_it|exercises)$")
      list(APPEND cases "section:${section}")
    endif()
  endforeach()
  foreach(part IN LISTS README_TRY_PARTS)
    list(APPEND cases "try:${part}")
  endforeach()
  foreach(part IN LISTS README_EXERCISE_PARTS)
    list(APPEND cases "exercise:${part}")
  endforeach()
  list(REMOVE_DUPLICATES cases)
  set(${out} "${cases}" PARENT_SCOPE)
endfunction()

function(readme_steps out readme case dir)
  readme_parse("${readme}")
  if(case MATCHES "^section:(.+)$")
    set(section "${CMAKE_MATCH_1}")
    set(part "")
    set(fences console)
  elseif(case MATCHES "^(try|exercise):(.+)$")
    set(section try_it)
    if(CMAKE_MATCH_1 STREQUAL "exercise")
      set(section exercises)
    endif()
    set(part "${CMAKE_MATCH_2}")
    set(fences console sh diff)
  else()
    message(FATAL_ERROR "readme_steps: no such case as \"${case}\"")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  set(count 0)
  set(answered FALSE)
  foreach(block IN LISTS README_BLOCKS)
    set(fence "${README_BLOCK_${block}_FENCE}")
    if(NOT README_BLOCK_${block}_SECTION STREQUAL section
       OR (NOT part STREQUAL "" AND NOT README_BLOCK_${block}_PART STREQUAL part)
       OR NOT fence IN_LIST fences)
      continue()
    endif()
    if(README_BLOCK_${block}_DETAILS AND fence STREQUAL "console")
      set(answered TRUE)
    endif()
    if(fence MATCHES "^(sh|diff)$")
      math(EXPR count "${count} + 1")
      file(WRITE "${dir}/${count}.${fence}" "")
    endif()
    set(command_open FALSE)
    set(number ${README_BLOCK_${block}_FIRST})
    foreach(line IN LISTS README_BLOCK_${block}_LINES)
      readme_restore(line)
      if(NOT fence STREQUAL "diff" AND line MATCHES "(^|[ ;&|(])sed +(-[a-zA-Z]+ +)*-i")
        message(FATAL_ERROR "${readme}, ${case}: \"${line}\" edits a file with sed: show the "
                            "change as a ```diff block")
      endif()
      if(fence MATCHES "^(sh|diff)$")
        file(APPEND "${dir}/${count}.${fence}" "${line}\n")
      elseif(line MATCHES "^\\$ (.*)$")
        math(EXPR count "${count} + 1")
        file(WRITE "${dir}/${count}.command" "${CMAKE_MATCH_1}")
        file(WRITE "${dir}/${count}.expected" "")
        file(WRITE "${dir}/${count}.line" "${number}")
        set(command_open TRUE)
      elseif(command_open)
        file(APPEND "${dir}/${count}.expected" "${line}\n")
      else()
        message(FATAL_ERROR "${readme}: a ```console block of ${case} starts with \"${line}\", "
                            "not with a command (\"$ \")")
      endif()
      math(EXPR number "${number} + 1")
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${readme} shows nothing for ${case}: no such section, or no commands in it")
  endif()
  if(case MATCHES "^exercise:" AND NOT answered)
    message(FATAL_ERROR "${readme}, ${case}: no transcript in a <details> block, so the answer "
                        "shows no output, or is not collapsed")
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

function(readme_rewrite readme dirs new_readme)
  # The replacements by line number: each command's output, and how many
  # lines of the page it replaces.
  set(replaced "")
  foreach(dir IN LISTS dirs)
    file(GLOB lines_files "${dir}/*.line")
    foreach(lines_file IN LISTS lines_files)
      string(REGEX REPLACE "\\.line$" "" step "${lines_file}")
      file(READ "${lines_file}" number)
      file(READ "${step}.expected" old)
      file(READ "${step}.actual" new)
      if(NOT new STREQUAL "" AND NOT new MATCHES "\n$")
        message(FATAL_ERROR "${readme}: the output of the command on line ${number} does not "
                            "end with a line feed, which a transcript cannot show")
      endif()
      string(REGEX MATCHALL "\n" old_ends "${old}")
      list(LENGTH old_ends old_count_${number})
      set(new_${number} "${new}")
      list(APPEND replaced ${number})
    endforeach()
  endforeach()
  # The page's lines, each with its line feed but the last, which ends the
  # file if it is empty.
  file(READ "${readme}" text)
  readme_escape(text)
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  set(number 0)
  set(skip 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(skip GREATER 0)
      math(EXPR skip "${skip} - 1")
      continue()
    endif()
    if(number GREATER 1)
      string(APPEND result "\n")
    endif()
    readme_restore(line)
    string(APPEND result "${line}")
    if(number IN_LIST replaced)
      string(REGEX REPLACE "\n$" "" output "${new_${number}}")
      if(NOT new_${number} STREQUAL "")
        string(APPEND result "\n${output}")
      endif()
      set(skip ${old_count_${number}})
    endif()
  endforeach()
  file(WRITE "${new_readme}" "${result}")
endfunction()

# readme_apply_diff(ERROR_VAR DIFF DIR): a change applied to the files in DIR
# as patch makes it: exactly where its context is, or not at all, without
# asking, without leftovers. ERROR_VAR is empty, or says why it did not
# apply, with the hunks that failed as the page shows them.
function(readme_apply_diff out diff dir)
  find_program(patch_path patch NO_CACHE)
  if(NOT patch_path)
    set(${out} "patch is not installed" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${patch_path}" --fuzz=0 --forward --batch --no-backup-if-mismatch
                          --reject-file=- -i "${diff}"
                  WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  set(${out} "" PARENT_SCOPE)
  if(status EQUAL 0)
    return()
  endif()
  file(STRINGS "${diff}" diff_lines)
  set(hunks "")
  set(hunk 0)
  string(REGEX MATCHALL "Hunk #[0-9]+ FAILED" failed "${output}")
  foreach(line IN LISTS diff_lines)
    if(line MATCHES "^@@ ")
      math(EXPR hunk "${hunk} + 1")
    endif()
    if(hunk GREATER 0 AND "Hunk #${hunk} FAILED" IN_LIST failed)
      string(APPEND hunks "${line}\n")
    endif()
  endforeach()
  set(${out} "this change does not apply to the copy (patch: status ${status}):\n${output}${hunks}"
      PARENT_SCOPE)
endfunction()

# The command lines of the first ```sh block of a section, escaped.
function(readme_sh_commands out section)
  set(commands "")
  foreach(block IN LISTS README_BLOCKS)
    if(README_BLOCK_${block}_SECTION STREQUAL section AND README_BLOCK_${block}_FENCE STREQUAL "sh")
      foreach(line IN LISTS README_BLOCK_${block}_LINES)
        if(NOT line MATCHES "^[ \t]*(#|$)")
          list(APPEND commands "${line}")
        endif()
      endforeach()
      break()
    endif()
  endforeach()
  set(${out} "${commands}" PARENT_SCOPE)
endfunction()

function(readme_user_commands readme)
  readme_parse("${readme}")
  readme_sh_commands(build_block build_and_run)
  readme_sh_commands(test_block run_every_test)
  set(install "")
  set(build "")
  foreach(line IN LISTS build_block)
    if(line MATCHES "^sudo apt-get install ")
      if(NOT install STREQUAL "")
        message(FATAL_ERROR "${readme}: more than one install line under \"## Build and run\"")
      endif()
      set(install "${line}")
    else()
      list(APPEND build "${line}")
    endif()
  endforeach()
  if(install STREQUAL "")
    message(FATAL_ERROR "${readme}: no line starting \"sudo apt-get install \" in the ```sh "
                        "block under \"## Build and run\"")
  endif()
  if(build STREQUAL "")
    message(FATAL_ERROR "${readme}: no build command under \"## Build and run\"")
  endif()
  list(LENGTH test_block test_count)
  if(NOT test_count EQUAL 1)
    message(FATAL_ERROR "${readme}: the ```sh block under \"## Run every test\" holds "
                        "${test_count} commands, not 1")
  endif()
  readme_restore(install)
  readme_restore(test_block)
  set(README_INSTALL_LINE "${install}" PARENT_SCOPE)
  set(README_BUILD_LINES "${build}" PARENT_SCOPE)
  set(README_TEST_COMMAND "${test_block}" PARENT_SCOPE)
endfunction()

# ---- Run as a script: the user's commands, one a line ----
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED README OR NOT LIST MATCHES "^(install|build|test)$")
    message(FATAL_ERROR "usage: cmake -DREADME=file -DLIST=install|build|test -P readme_parse.cmake")
  endif()
  readme_user_commands("${README}")
  if(LIST STREQUAL "install")
    set(output "${README_INSTALL_LINE}\n")
  elseif(LIST STREQUAL "test")
    set(output "${README_TEST_COMMAND}\n")
  else()
    set(output "")
    foreach(line IN LISTS README_BUILD_LINES)
      readme_restore(line)
      string(APPEND output "${line}\n")
    endforeach()
  endif()
  # Standard output, byte for byte: message() would add to it or write to
  # standard error.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "${output}")
endif()
