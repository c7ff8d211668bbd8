# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Python 3.9 or later, which runs the lesson's text tools (tools/*.py): the
# reader of the learners' pages, main.cpp's facts, the changelog. Sets
# STACK_DEMO_PYTHON to it, or to "" with STACK_DEMO_PYTHON_MISSING saying
# why in words; what needs it is then left out or skipped, with that reason.
# Found by find_program, which is quiet, where find_package would say so.
include_guard(GLOBAL)

find_program(STACK_DEMO_PYTHON_PROGRAM NAMES python3 python
  DOC "Python 3.9 or later, for the lesson's text tools")
set(STACK_DEMO_PYTHON "")
set(STACK_DEMO_PYTHON_MISSING "")
if(NOT STACK_DEMO_PYTHON_PROGRAM)
  set(STACK_DEMO_PYTHON_MISSING "python3 is not installed (on Debian: apt-get install python3)")
else()
  execute_process(
    COMMAND "${STACK_DEMO_PYTHON_PROGRAM}" -c
      "import sys; print('%d.%d' % sys.version_info[:2]); sys.exit(sys.version_info < (3, 9))"
    RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_QUIET TIMEOUT 30
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(STACK_DEMO_PYTHON "${STACK_DEMO_PYTHON_PROGRAM}")
  elseif(version)
    set(STACK_DEMO_PYTHON_MISSING
        "${STACK_DEMO_PYTHON_PROGRAM} is Python ${version}, and the tools need 3.9 or later")
  else()
    set(STACK_DEMO_PYTHON_MISSING "${STACK_DEMO_PYTHON_PROGRAM} does not run (status ${status})")
  endif()
endif()

# stack_demo_python_test(NAME ARGUMENTS...): a test that runs Python with
# ARGUMENTS (a script and its arguments), or, without Python, one that is
# skipped with the reason. A script skips by printing "skipped: REASON".
function(stack_demo_python_test name)
  if(STACK_DEMO_PYTHON)
    add_test(NAME ${name} COMMAND "${STACK_DEMO_PYTHON}" -B ${ARGN})
  else()
    add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" -E echo "skipped: ${STACK_DEMO_PYTHON_MISSING}")
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()
