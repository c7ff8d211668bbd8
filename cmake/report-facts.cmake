# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What a run does, as words, for the CMake scripts that still read them
# (tests/readme.cmake): tools/facts.py's, which the build uses too.
#
#   stack_demo_report_facts(MAIN_CPP FIXTURE) sets, in the caller's scope,
#   each of facts.py's words (STACK_DEMO_PUSHES, STACK_DEMO_PUSH_NUMBER...),
#   STACK_DEMO_FACTS_UNREADABLE saying why where they cannot be read.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/python.cmake")

function(stack_demo_report_facts main_cpp fixture)
  set(facts "")
  set(unreadable "${STACK_DEMO_PYTHON_MISSING}")
  if(STACK_DEMO_PYTHON)
    execute_process(
      COMMAND "${STACK_DEMO_PYTHON}" -B "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/facts.py"
        json "${main_cpp}" "${fixture}"
      OUTPUT_VARIABLE facts ERROR_VARIABLE why RESULT_VARIABLE status TIMEOUT 30)
    if(status EQUAL 0)
      string(JSON unreadable GET "${facts}" unreadable)
    else()
      set(facts "")
      set(unreadable "tools/facts.py failed (${status}): ${why}")
    endif()
  endif()
  if(facts)
    string(JSON count LENGTH "${facts}" words)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON name MEMBER "${facts}" words ${index})
      string(JSON value GET "${facts}" words "${name}")
      set(${name} "${value}" PARENT_SCOPE)
    endforeach()
  endif()
  set(STACK_DEMO_FACTS_UNREADABLE "${unreadable}" PARENT_SCOPE)
endfunction()
