# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A case's changes to main.cpp (its N.diff steps, in order, each on top of
# the one before), applied and, for update-docs, rebased onto a changed
# main.cpp. Included by readme.cmake; it gives:
#
#   readme_apply(OUT_VAR DIFF DIR)
#     applies DIFF to DIR/main.cpp as patch does, without fuzz; OUT_VAR is ""
#     if every hunk applied at the line its header names, else what went
#     wrong, with each hunk that failed or moved shown as the page has it
#   readme_rebase(OUT_VAR STEPS_DIR COUNT MAIN_CPP BASES_DIR WORK_DIR)
#     makes each change apply exactly to MAIN_CPP: one that already does is
#     left alone; another is merged, three ways, from the main.cpp that the
#     case's changes were made for (the first of BASES_DIR's N.cpp, in the
#     order of their numbers, on which all of them apply exactly), and
#     written again as N.rebased, with fresh line numbers and as many lines
#     of context as it had. OUT_VAR is "" when every change is mended, else
#     why one cannot be, with its hunks as they are and what to do.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/readme_parse.cmake")

# readme_file_lines(OUT_VAR FILE): the file's lines, each escaped as
# readme_parse.cmake escapes a page's, so that C++'s ; and [ ] stay in them.
function(readme_file_lines out file)
  file(READ "${file}" text)
  readme_escape(text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# readme_indented(OUT_VAR TEXT): TEXT with four blanks before each line.
function(readme_indented out text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" "\n    " text "    ${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

function(readme_apply out diff dir)
  find_program(patch_path patch NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
  execute_process(COMMAND "${patch_path}" --fuzz=0 --forward --batch --no-backup-if-mismatch
                          --reject-file=- -i "${diff}"
                  WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null TIMEOUT 30
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  string(REGEX MATCHALL "Hunk #[0-9]+ (FAILED|succeeded at [0-9]+ [(]offset)" bad "${output}")
  if(status EQUAL 0 AND bad STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # The hunks that failed or moved, as the page shows them, line for line.
  string(REGEX REPLACE "Hunk #([0-9]+) [^;]*" "\\1" numbers "${bad}")
  readme_file_lines(diff_lines "${diff}")
  set(hunks "")
  set(hunk 0)
  foreach(line IN LISTS diff_lines)
    readme_restore(line)
    if(line MATCHES "^@@ ")
      math(EXPR hunk "${hunk} + 1")
    endif()
    if(hunk GREATER 0 AND hunk IN_LIST numbers)
      string(APPEND hunks "    ${line}\n")
    endif()
  endforeach()
  readme_indented(output "${output}")
  string(CONCAT said "patch (status ${status}) says:\n${output}  the hunks, as the page has "
                     "them:\n${hunks}")
  set(${out} "${said}" PARENT_SCOPE)
endfunction()

# readme_diff_context(OUT_VAR DIFF): the most context lines that a hunk of
# DIFF has before its first change.
function(readme_diff_context out diff)
  readme_file_lines(lines "${diff}")
  set(most 0)
  set(counting FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^@@ ")
      set(counting TRUE)
      set(lead 0)
    elseif(counting AND line MATCHES "^ ")
      math(EXPR lead "${lead} + 1")
    elseif(counting)
      set(counting FALSE)
      if(lead GREATER most)
        set(most ${lead})
      endif()
    endif()
  endforeach()
  if(most EQUAL 0)
    set(most 1)
  endif()
  set(${out} ${most} PARENT_SCOPE)
endfunction()

# readme_chain(STEP_VAR WHY_VAR STEPS_DIR COUNT START DIR): applies each
# change in turn to a copy of START, keeping the file before change N as
# DIR/N.before and after it as DIR/N.after; STEP_VAR is "" if all apply
# exactly, else the step that does not, and WHY_VAR why.
function(readme_chain out_step out_why steps_dir count start dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/tree")
  file(COPY_FILE "${start}" "${dir}/tree/main.cpp")
  foreach(step RANGE 1 ${count})
    if(NOT EXISTS "${steps_dir}/${step}.diff")
      continue()
    endif()
    file(COPY_FILE "${dir}/tree/main.cpp" "${dir}/${step}.before")
    readme_apply(why "${steps_dir}/${step}.diff" "${dir}/tree")
    if(NOT why STREQUAL "")
      set(${out_step} "${step}" PARENT_SCOPE)
      set(${out_why} "${why}" PARENT_SCOPE)
      return()
    endif()
    file(COPY_FILE "${dir}/tree/main.cpp" "${dir}/${step}.after")
  endforeach()
  set(${out_step} "" PARENT_SCOPE)
endfunction()

function(readme_rebase out steps_dir count main_cpp bases_dir work_dir)
  readme_chain(first_step why "${steps_dir}" ${count} "${main_cpp}" "${work_dir}/now")
  if(first_step STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  file(READ "${steps_dir}/${first_step}.line" fence_line)
  math(EXPR first_line "${fence_line} + 1")

  # The main.cpp that the changes were made for.
  set(base "")
  file(GLOB candidates "${bases_dir}/*.cpp")
  list(SORT candidates COMPARE NATURAL)
  foreach(candidate IN LISTS candidates)
    readme_chain(base_failed unused "${steps_dir}" ${count} "${candidate}" "${work_dir}/base")
    if(base_failed STREQUAL "")
      set(base "${candidate}")
      break()
    endif()
  endforeach()
  if(base STREQUAL "")
    if(candidates STREQUAL "")
      set(where "there is no earlier main.cpp in git to merge it from")
    else()
      set(where "nor to any of main.cpp's last versions in git, to merge it from")
    endif()
    string(CONCAT said "its diff on line ${first_line} does not apply exactly to main.cpp, "
                       "${where}; ${why}  To do: make the diff apply to main.cpp by hand.")
    set(${out} "${said}" PARENT_SCOPE)
    return()
  endif()

  # Each change again, on top of the changes rebased before it.
  set(chain "${work_dir}/new")
  file(REMOVE_RECURSE "${chain}")
  file(MAKE_DIRECTORY "${chain}/tree")
  file(COPY_FILE "${main_cpp}" "${chain}/tree/main.cpp")
  foreach(step RANGE 1 ${count})
    if(NOT EXISTS "${steps_dir}/${step}.diff")
      continue()
    endif()
    file(READ "${steps_dir}/${step}.line" fence_line)
    math(EXPR line "${fence_line} + 1")
    file(COPY_FILE "${chain}/tree/main.cpp" "${chain}/${step}.before")
    readme_apply(why "${steps_dir}/${step}.diff" "${chain}/tree")
    if(why STREQUAL "")
      continue()
    endif()
    file(COPY_FILE "${chain}/${step}.before" "${chain}/tree/main.cpp")
    find_program(git_path git NO_CACHE)
    execute_process(COMMAND "${git_path}" merge-file -p -L "main.cpp now"
                            -L "main.cpp the diff was made for" -L "main.cpp with the diff"
                            "${chain}/tree/main.cpp" "${work_dir}/base/${step}.before"
                            "${work_dir}/base/${step}.after"
                    OUTPUT_FILE "${chain}/merged" ERROR_VARIABLE errors
                    RESULT_VARIABLE conflicts TIMEOUT 30)
    if(NOT conflicts EQUAL 0)
      # The merge's conflicts, each between its markers, and the diff.
      readme_file_lines(merged_lines "${chain}/merged")
      set(shown "")
      set(inside FALSE)
      foreach(merged_line IN LISTS merged_lines)
        readme_restore(merged_line)
        if(merged_line STREQUAL "<<<<<<< main.cpp now")
          set(inside TRUE)
        endif()
        if(inside)
          string(APPEND shown "${merged_line}\n")
        endif()
        if(merged_line STREQUAL ">>>>>>> main.cpp with the diff")
          set(inside FALSE)
        endif()
      endforeach()
      readme_indented(shown "${shown}${errors}")
      file(READ "${steps_dir}/${step}.diff" diff_text)
      readme_indented(diff_text "${diff_text}")
      string(CONCAT said "its diff on line ${line} changes lines next to those that main.cpp's "
                         "change changed, so it cannot be merged:\n${shown}"
                         "  the diff as the page has it:\n${diff_text}"
                         "  To do: write the diff again against main.cpp as it is now.")
      set(${out} "${said}" PARENT_SCOPE)
      return()
    endif()
    readme_diff_context(context "${steps_dir}/${step}.diff")
    execute_process(COMMAND diff -U${context} --label main.cpp --label main.cpp
                            "${chain}/${step}.before" "${chain}/merged"
                    OUTPUT_FILE "${steps_dir}/${step}.rebased" RESULT_VARIABLE status TIMEOUT 30)
    if(NOT status EQUAL 1)
      file(REMOVE "${steps_dir}/${step}.rebased")
      string(CONCAT said "its diff on line ${line} changes nothing once merged (diff: status "
                         "${status}): main.cpp holds the change already.  To do: take the diff "
                         "out, or write it again against main.cpp as it is now.")
      set(${out} "${said}" PARENT_SCOPE)
      return()
    endif()
    file(COPY_FILE "${chain}/merged" "${chain}/tree/main.cpp")
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
