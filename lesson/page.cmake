# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# lesson_page(TARGET NAME SOURCE DIR [SETTING...]): the target TARGET,
# built by default, makes NAME.html in this folder from a run of the program SOURCE under gdb
# (lesson/trace.cmake), with its trace DIR/trace.json and gdb's words
# DIR/trace.log, and installs the page where it was made. Each run works in
# a folder of its own under DIR, so two builds at once give the same page as
# one. A page that cannot be made is left out with a one-line reason, and
# the build goes on.
#
# What every page is made with (compiler, flags, gdb, bounds) is written
# once, to LESSON_SETTINGS (page-settings.cmake in this build folder), which
# trace.cmake and page-of.cmake read: a build log then shows the traced
# program's compiler line once, as trace.cmake runs it.
#
# The program is built as the build builds stack-demo, without its
# sanitizers or the library's debug mode: the packager's flags (CPPFLAGS,
# CXXFLAGS and LDFLAGS as CMake saw them in CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS), the build type's, and the hardening that
# configure chose; then -std=c++17 -g -O0: above -O0 the list's constructor
# is inlined, and its life is read from the constructor and destructor.
# Clang leaves out the library's types without -fstandalone-debug.
include_guard(GLOBAL)

# The trace's bounds, for configure's line and lesson/trace.cmake.
set(LESSON_TIME_LIMIT 30)
set(LESSON_STEP_LIMIT 2000)
set(LESSON_OUTPUT_LIMIT 16384)
math(EXPR lesson_output_kib "${LESSON_OUTPUT_LIMIT} / 1024")
set(LESSON_LIMITS_TEXT
    "${LESSON_TIME_LIMIT} s, ${LESSON_STEP_LIMIT} steps and ${lesson_output_kib} KiB of output")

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

# ---- Settings ----
set(LESSON_SETTINGS "${CMAKE_CURRENT_BINARY_DIR}/page-settings.cmake")
lesson_flags(lesson_flags_list lesson_flags_text)
get_filename_component(lesson_compiler_name "${CMAKE_CXX_COMPILER}" NAME)
set(lesson_settings "")
foreach(setting IN ITEMS
    "COMPILER=${CMAKE_CXX_COMPILER}" "FLAGS=${lesson_flags_text}" "GDB=${STACK_DEMO_GDB}"
    "SCRIPT=${CMAKE_CURRENT_LIST_DIR}/trace.py" "TEMPLATE=${CMAKE_CURRENT_LIST_DIR}/page.html"
    "BUILT_WITH=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} as ${lesson_compiler_name} ${lesson_flags_text}"
    "TIME_LIMIT=${LESSON_TIME_LIMIT}" "STEP_LIMIT=${LESSON_STEP_LIMIT}"
    "OUTPUT_LIMIT=${LESSON_OUTPUT_LIMIT}")
  string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\\1" name "${setting}")
  string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\\2" value "${setting}")
  # Any of them may be given with -D instead.
  string(APPEND lesson_settings "if(NOT DEFINED ${name})\n  set(${name} [==[${value}]==])\nendif()\n")
endforeach()
file(CONFIGURE OUTPUT "${LESSON_SETTINGS}" CONTENT
  "# What lesson/trace.cmake makes a page with, written by configure.\n${lesson_settings}")

# What the trace runs: trace.py and the modules beside it.
file(GLOB lesson_scripts CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.py")

function(lesson_page target name source dir)
  # ARGN: more -D settings for trace.cmake (-DUNDEFINED=ON).
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${name}.html")
  get_filename_component(source_name "${source}" NAME)
  add_custom_command(OUTPUT "${page}" "${dir}/trace.json"
    COMMAND "${CMAKE_COMMAND}" "-DSETTINGS=${LESSON_SETTINGS}" "-DSOURCE=${source}"
      "-DDIR=${dir}" "-DPAGE=${page}" ${ARGN} -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.cmake"
    DEPENDS "${source}" ${lesson_scripts} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page.html"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.cmake" "${LESSON_SETTINGS}"
    COMMENT "Tracing ${source_name} under gdb for ${name}.html (within ${LESSON_LIMITS_TEXT})"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${page}")
  # A page that could not be made is not there to install.
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" OPTIONAL)
endfunction()
