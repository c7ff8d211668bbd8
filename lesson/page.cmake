# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# lesson_page(TARGET NAME SOURCE DIR): the target TARGET, built by default,
# makes NAME.html in this folder from a run of the program SOURCE under gdb
# (lesson/trace.cmake), with its trace DIR/trace.json and gdb's words
# DIR/trace.log, and installs the page where it was made. Each run works in
# a folder of its own under DIR, so two builds at once give the same page as
# one. A page that cannot be made is left out with a one-line reason, and
# the build goes on.
#
# lesson_page_command(OUT_VAR SOURCE DIR PAGE) gives the command line that
# makes PAGE from SOURCE with DIR as its work folder, for a target of its own.
#
# The program is built with the build's own flags (the packager's CPPFLAGS,
# CXXFLAGS and LDFLAGS as CMake saw them, and the build type's) without its
# sanitizers or library debug mode, then -std=c++17 -g -O0:
# above -O0 the list's constructor is inlined, and its life is read from the
# constructor and destructor. Clang leaves out the library's types without
# -fstandalone-debug.
include_guard(GLOBAL)

# The trace's bounds, for configure's line and lesson/trace.cmake.
set(LESSON_TIME_LIMIT 60)
set(LESSON_STEP_LIMIT 2000)
set(LESSON_OUTPUT_LIMIT 16384)
math(EXPR lesson_output_kib "${LESSON_OUTPUT_LIMIT} / 1024")
set(LESSON_LIMITS_TEXT
    "${LESSON_TIME_LIMIT} s, ${LESSON_STEP_LIMIT} steps and ${lesson_output_kib} KiB of output")

# lesson_flags(OUT_LIST OUT_TEXT): the traced program's flags, as a list and as words.
function(lesson_flags out_flags out_text)
  set(words "")
  foreach(flags IN ITEMS "${CMAKE_CXX_FLAGS}" "${CMAKE_EXE_LINKER_FLAGS}")
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(APPEND words ${flags})
  endforeach()
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    separate_arguments(type_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${type}}")
    list(APPEND words ${type_flags})
  endif()
  # Sanitizers move and poison the heap that the page draws; the library's
  # debug mode changes the containers' layout.
  list(FILTER words EXCLUDE REGEX "^-f(no-)?sanitize")
  list(FILTER words EXCLUDE REGEX "^-D_GLIBCXX_(DEBUG|ASSERTIONS)")
  list(APPEND words -std=c++17 -g -O0)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND words -fstandalone-debug)
  endif()
  list(JOIN words " " text)
  set(${out_flags} "${words}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(lesson_page_command out source dir page)
  lesson_flags(flags flags_text)
  get_filename_component(compiler "${CMAKE_CXX_COMPILER}" NAME)
  set(${out}
    "${CMAKE_COMMAND}" "-DCOMPILER=${CMAKE_CXX_COMPILER}" "-DFLAGS=${flags_text}"
    "-DSOURCE=${source}" "-DGDB=${STACK_DEMO_GDB}"
    "-DSCRIPT=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.py"
    "-DTEMPLATE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page.html"
    "-DDIR=${dir}" "-DPAGE=${page}"
    "-DBUILT_WITH=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} as ${compiler} ${flags_text}"
    "-DTIME_LIMIT=${LESSON_TIME_LIMIT}" "-DSTEP_LIMIT=${LESSON_STEP_LIMIT}"
    "-DOUTPUT_LIMIT=${LESSON_OUTPUT_LIMIT}"
    -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.cmake"
    PARENT_SCOPE)
endfunction()

function(lesson_page target name source dir)
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${name}.html")
  lesson_page_command(command "${source}" "${dir}" "${page}")
  get_filename_component(source_name "${source}" NAME)
  add_custom_command(OUTPUT "${page}" "${dir}/trace.json"
    COMMAND ${command}
    DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.py"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/containers.py"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page.html"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trace.cmake"
    COMMENT "Tracing ${source_name} under gdb for ${name}.html (within ${LESSON_LIMITS_TEXT})"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${page}")
  # A page that could not be made is not there to install.
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" OPTIONAL)
endfunction()
