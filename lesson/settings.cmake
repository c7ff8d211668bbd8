# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What every lesson page is made with, written once by configure to
# LESSON_SETTINGS (page-settings.json in this build folder), which
# lesson/pages.py reads: the compiler, the traced program's flags, gdb, the
# compiler and flags in words for the page, and the trace's bounds.
#
# The program is built as the build builds stack-demo, without its
# sanitizers or the library's debug mode: the packager's flags (CPPFLAGS,
# CXXFLAGS and LDFLAGS as CMake saw them in CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS), the build type's, and the hardening that
# configure chose; then -std=c++17 -g -O0: above -O0 the list's constructor
# is inlined, and its life is read from the constructor and destructor.
# Clang leaves out the library's types without -fstandalone-debug.
include_guard(GLOBAL)

# The trace's bounds, for configure's line and lesson/pages.py: its time
# (one deadline for all the pages at once, a little more than this), its
# steps, the program's output, and the page's size.
set(LESSON_TIME_LIMIT 30)
set(LESSON_STEP_LIMIT 2000)
set(LESSON_OUTPUT_LIMIT 16384)
set(LESSON_PAGE_LIMIT 4194304)
math(EXPR lesson_output_kib "${LESSON_OUTPUT_LIMIT} / 1024")
math(EXPR lesson_page_mib "${LESSON_PAGE_LIMIT} / 1048576")
set(LESSON_LIMITS_TEXT "${LESSON_TIME_LIMIT} s, ${LESSON_STEP_LIMIT} steps, "
    "${lesson_output_kib} KiB of output and ${lesson_page_mib} MiB of page")
string(JOIN "" LESSON_LIMITS_TEXT ${LESSON_LIMITS_TEXT})

# lesson_flags(OUT_LIST OUT_TEXT): the traced program's flags, as a list and as words.
function(lesson_flags out_flags out_text)
  set(words "")
  set(type_flags "")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    set(type_flags "${CMAKE_CXX_FLAGS_${type}}")
  endif()
  foreach(flags IN ITEMS "${CMAKE_CXX_FLAGS}" "${type_flags}")
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(APPEND words ${flags})
  endforeach()
  foreach(property COMPILE LINK)
    if(property STREQUAL "LINK")
      separate_arguments(flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
      list(APPEND words ${flags})
    endif()
    get_target_property(chosen stack-demo STACK_DEMO_CHOSEN_${property})
    if(chosen)
      # What depends on the link's language or configuration is the start-up's
      # and the fortification's, which an -O0 build has no use for.
      list(FILTER chosen EXCLUDE REGEX "\\$<")
      list(TRANSFORM chosen REPLACE "^LINKER:" "-Wl,")
      list(APPEND words ${chosen})
    endif()
  endforeach()
  # Sanitizers move and poison the heap that the page draws; the library's
  # debug mode changes the containers' layout.
  list(FILTER words EXCLUDE REGEX "^-f(no-)?sanitize")
  list(FILTER words EXCLUDE REGEX "^-D_GLIBCXX_DEBUG")
  list(APPEND words -std=c++17 -g -O0)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND words -fstandalone-debug)
  endif()
  list(JOIN words " " text)
  set(${out_flags} "${words}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# json_string(OUT TEXT): TEXT as a JSON string, in its quotes.
function(json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# ---- Settings ----
set(LESSON_SETTINGS "${CMAKE_CURRENT_BINARY_DIR}/page-settings.json")
lesson_flags(lesson_flags_list lesson_flags_text)
get_filename_component(lesson_compiler_name "${CMAKE_CXX_COMPILER}" NAME)
set(lesson_json_flags "")
foreach(flag IN LISTS lesson_flags_list)
  json_string(flag "${flag}")
  list(APPEND lesson_json_flags "${flag}")
endforeach()
list(JOIN lesson_json_flags ", " lesson_json_flags)
json_string(lesson_json_compiler "${CMAKE_CXX_COMPILER}")
json_string(lesson_json_gdb "${STACK_DEMO_GDB}")
json_string(lesson_json_built_with
  "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} as ${lesson_compiler_name} ${lesson_flags_text}")
file(CONFIGURE OUTPUT "${LESSON_SETTINGS}" @ONLY CONTENT "{
  \"compiler\": ${lesson_json_compiler},
  \"flags\": [${lesson_json_flags}],
  \"gdb\": ${lesson_json_gdb},
  \"built_with\": ${lesson_json_built_with},
  \"time_limit\": ${LESSON_TIME_LIMIT},
  \"step_limit\": ${LESSON_STEP_LIMIT},
  \"output_limit\": ${LESSON_OUTPUT_LIMIT},
  \"page_limit\": ${LESSON_PAGE_LIMIT}
}
")
