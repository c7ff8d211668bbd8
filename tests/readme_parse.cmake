# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The one reader of README.md's conventions, for every test that reads it:
#
# - A "## " line starts a section and a "### " line a part of it. Both are
#   named by their slug: the heading in lower case, each run of other
#   characters than letters and digits one "_", none at either end.
# - A fenced block opens with ``` and its language (console, sh; none is
#   text) and closes with a line of ``` alone.
# - A ```console block is a transcript: a line starting "$ " is a command,
#   and the lines after it up to the next command or the block's end are
#   exactly what it prints, standard output and standard error as one
#   terminal shows them.
# - "## Build and run" has one ```sh block: the install line (starting
#   "sudo apt-get install ") and the build commands, one complete command a
#   line; "## Run every test" has one ```sh block with the one test command.
#   Blank lines and lines starting "#" in them are not commands.
# - Each "### " part of "## Try it" is a Try-it: its ```console blocks and
#   ```sh blocks (steps that succeed without a word), in order. The
#   ```console blocks of the other sections are their sections' transcripts.
#
# Included, it gives:
#   readme_cases(OUT_VAR README)
#     the cases the README shows: "build" (its g++ line), "section:SLUG" for
#     each section with transcripts, "try:SLUG" for each Try-it
#   readme_steps(COUNT_VAR README CASE DIR)
#     a section's or Try-it's steps as files in DIR, numbered in the order of
#     the page: N.command and N.expected for a transcript's command and its
#     output, N.sh for a step
#   readme_user_commands(README)
#     README_INSTALL_LINE, README_BUILD_LINES (a list, items escaped as
#     readme_restore undoes) and README_TEST_COMMAND
# Run as a script, it prints one of those, one command a line:
#   cmake -DREADME=file -DLIST=install|build|test -P readme_parse.cmake
include_guard(GLOBAL)

# readme_restore(VAR): a line as it is on the page, from a list item.
# Items keep ; [ and ] out of the list's way.
macro(readme_restore var)
  string(REPLACE "<semicolon>" ";" ${var} "${${var}}")
  string(REPLACE "<open>" "[" ${var} "${${var}}")
  string(REPLACE "<close>" "]" ${var} "${${var}}")
endmacro()

# readme_slug(OUT_VAR HEADING)
function(readme_slug out heading)
  string(TOLOWER "${heading}" heading)
  string(REGEX REPLACE "[^a-z0-9]+" "_" heading "${heading}")
  string(REGEX REPLACE "^_|_$" "" heading "${heading}")
  set(${out} "${heading}" PARENT_SCOPE)
endfunction()

# readme_parse(README): the page's blocks, in the caller's scope:
# README_BLOCKS, their numbers in order, and for each N README_BLOCK_N_SECTION
# and README_BLOCK_N_PART (the slugs of its section and part, "" before the
# first), README_BLOCK_N_FENCE and README_BLOCK_N_LINES (its lines, escaped);
# README_TRY_PARTS, the slugs of the parts of "## Try it", in order.
function(readme_parse readme)
  file(READ "${readme}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(section "")
  set(part "")
  set(blocks "")
  set(try_parts "")
  set(block 0)
  set(fence "")
  foreach(line IN LISTS lines)
    if(fence STREQUAL "")
      if(line MATCHES "^## (.*)$")
        readme_slug(section "${CMAKE_MATCH_1}")
        set(part "")
      elseif(line MATCHES "^### (.*)$")
        readme_slug(part "${CMAKE_MATCH_1}")
        if(section STREQUAL "try_it")
          list(APPEND try_parts "${part}")
        endif()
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
  set(README_BLOCKS "${blocks}" PARENT_SCOPE)
  set(README_TRY_PARTS "${try_parts}" PARENT_SCOPE)
endfunction()

function(readme_cases out readme)
  readme_parse("${readme}")
  set(cases build)
  foreach(block IN LISTS README_BLOCKS)
    set(section "${README_BLOCK_${block}_SECTION}")
    if(README_BLOCK_${block}_FENCE STREQUAL "console" AND NOT section STREQUAL "try_it")
      list(APPEND cases "section:${section}")
    endif()
  endforeach()
  foreach(part IN LISTS README_TRY_PARTS)
    list(APPEND cases "try:${part}")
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
  elseif(case MATCHES "^try:(.+)$")
    set(section try_it)
    set(part "${CMAKE_MATCH_1}")
    set(fences console sh)
  else()
    message(FATAL_ERROR "readme_steps: no such case as \"${case}\"")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  set(count 0)
  foreach(block IN LISTS README_BLOCKS)
    set(fence "${README_BLOCK_${block}_FENCE}")
    if(NOT README_BLOCK_${block}_SECTION STREQUAL section
       OR (NOT part STREQUAL "" AND NOT README_BLOCK_${block}_PART STREQUAL part)
       OR NOT fence IN_LIST fences)
      continue()
    endif()
    if(fence STREQUAL "sh")
      math(EXPR count "${count} + 1")
      file(WRITE "${dir}/${count}.sh" "")
    endif()
    set(command_open FALSE)
    foreach(line IN LISTS README_BLOCK_${block}_LINES)
      readme_restore(line)
      if(fence STREQUAL "sh")
        file(APPEND "${dir}/${count}.sh" "${line}\n")
      elseif(line MATCHES "^\\$ (.*)$")
        math(EXPR count "${count} + 1")
        file(WRITE "${dir}/${count}.command" "${CMAKE_MATCH_1}")
        file(WRITE "${dir}/${count}.expected" "")
        set(command_open TRUE)
      elseif(command_open)
        file(APPEND "${dir}/${count}.expected" "${line}\n")
      else()
        message(FATAL_ERROR "${readme}: a ```console block of ${case} starts with \"${line}\", "
                            "not with a command (\"$ \")")
      endif()
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${readme} shows nothing for ${case}: no such section, or no commands in it")
  endif()
  set(${out} ${count} PARENT_SCOPE)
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
