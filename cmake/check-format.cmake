# Fails if any C or C++ source is not formatted as .clang-format says.
# Reads the files only: nothing is rewritten.
#
#   cmake [-DCLANG_FORMAT=clang-format-14] -P cmake/check-format.cmake

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
endif()

file(GLOB_RECURSE sources RELATIVE "${root}"
  "${root}/*.cpp" "${root}/*.hpp" "${root}/*.c" "${root}/*.h")
list(FILTER sources EXCLUDE REGEX "^build/")
if(NOT sources)
  message(FATAL_ERROR "no sources found under ${root}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
  WORKING_DIRECTORY "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  string(JOIN " " files ${sources})
  message(FATAL_ERROR "sources are not formatted; to format them: clang-format -i ${files}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files formatted as .clang-format says")
