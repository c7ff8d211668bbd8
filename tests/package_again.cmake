# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The package made again, in each way of a table, and compared byte for
# byte with the one under test; included by tests/package_checks.cmake.
include_guard(GLOBAL)

# expect_same_package(AGAIN WHERE LIST_COMMAND...): AGAIN, the package made
# again WHERE ("under umask 027"...), is byte for byte PACKAGE; where it is
# not, the entries that LIST_COMMAND (given a package last) lists
# differently, modes and all.
function(expect_same_package again where)
  file(SHA256 "${PACKAGE}" expected)
  file(SHA256 "${again}" actual)
  if(actual STREQUAL expected)
    message(STATUS "${where}: ${name} sha256 ${actual}")
    return()
  endif()
  run(listed ${ARGN} "${PACKAGE}")
  run(listed_again ${ARGN} "${again}")
  lines(listed "${listed}")
  lines(listed_again "${listed_again}")
  set(differences "")
  foreach(entry IN LISTS listed)
    if(NOT entry IN_LIST listed_again)
      string(APPEND differences "\n  - ${entry}")
    endif()
  endforeach()
  foreach(entry IN LISTS listed_again)
    if(NOT entry IN_LIST listed)
      string(APPEND differences "\n  + ${entry}")
    endif()
  endforeach()
  if(differences)
    fail("${name} ${where} (sha256 ${actual}) is not the package (sha256 ${expected}): its "
      "entries (-the package, +${where}):${differences}")
  endif()
  # The same entries: name the files whose bytes differ (a .deb's data
  # member unpacked in turn).
  set(trees "")
  foreach(package IN ITEMS "${PACKAGE}" "${again}")
    string(SHA256 tree "${package}")
    set(tree "${WORK_DIR}/differ/${tree}")
    unpack("${package}" "${tree}")
    file(GLOB data "${tree}/data.tar.*")
    if(KIND STREQUAL "deb" AND data)
      unpack("${data}" "${tree}/data")
    endif()
    list(APPEND trees "${tree}")
  endforeach()
  list(GET trees 0 first)
  list(GET trees 1 second)
  file(GLOB_RECURSE files RELATIVE "${first}" "${first}/*")
  set(different "")
  foreach(file IN LISTS files)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}/${file}"
      "${second}/${file}" RESULT_VARIABLE file_differs)
    if(file_differs AND NOT file MATCHES "^data\\.tar\\.")
      string(APPEND different "\n  ${file}")
    endif()
  endforeach()
  fail("${name} ${where} has sha256 ${actual}, the package ${expected}: the same entries, "
    "other bytes, in:${different}")
endfunction()

# french_locale(OUT_VAR): the environment settings of a French locale,
# fr_FR.UTF-8 ("LC_ALL=...;LOCPATH=..."), made with localedef into WORK_DIR
# where the system lacks it; empty, and the reason said, where it cannot be.
function(french_locale out)
  set(${out} "" PARENT_SCOPE)
  set(dir "${WORK_DIR}/locales")
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales ERROR_QUIET)
  if(locales MATCHES "(^|\n)fr_FR\\.(utf8|UTF-8)(\n|$)")
    set(${out} "LC_ALL=fr_FR.UTF-8" PARENT_SCOPE)
    return()
  endif()
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND localedef -i fr_FR -f UTF-8 "${dir}/fr_FR.UTF-8"
    RESULT_VARIABLE status OUTPUT_VARIABLE errors ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS "${dir}/fr_FR.UTF-8/LC_MESSAGES")
    string(STRIP "${errors}" errors)
    message(STATUS "Not checked: ${name} under LC_ALL=fr_FR.UTF-8: the system lacks the "
      "locale, and localedef -i fr_FR -f UTF-8 cannot make it (status ${status}): ${errors}")
    return()
  endif()
  set(${out} "LC_ALL=fr_FR.UTF-8;LOCPATH=${dir}" PARENT_SCOPE)
endfunction()

# expect_same_again(LIST_COMMAND...): the package made again under each
# umask of UMASKS, under a French locale and, where CI installed it
# (OTHER_CPACK), by CMake 4's cpack is byte for byte PACKAGE
# (expect_same_package): neither the builder's umask, the language its
# tools speak nor the CMake that packs reaches the package.
set(UMASKS 002 022 027 077)
function(expect_same_again)
  # folder | how it is made | umask | environment, "," between variables | cpack
  set(ways "")
  foreach(umask IN LISTS UMASKS)
    list(APPEND ways "umask-${umask}|under umask ${umask}|${umask}||${CPACK}")
  endforeach()
  french_locale(french)
  if(french)
    string(REPLACE ";" "," french "${french}")
    list(APPEND ways "locale-fr|under LC_ALL=fr_FR.UTF-8|022|${french}|${CPACK}")
  endif()
  if(KIND STREQUAL "source")
  elseif(OTHER_CPACK AND EXISTS "${OTHER_CPACK}")
    execute_process(COMMAND "${OTHER_CPACK}" --version OUTPUT_VARIABLE version)
    string(REGEX MATCH "[0-9][0-9.]*" version "${version}")
    list(APPEND ways "cpack-${version}|packed by CMake ${version}|022||${OTHER_CPACK}")
  else()
    message(STATUS "Not checked: ${name} packed by CMake 4: no cpack at ${OTHER_CPACK} "
      "(.ci/run installs it there)")
  endif()
  foreach(way IN LISTS ways)
    string(REPLACE "|" ";" way "${way}")
    list(POP_FRONT way folder where umask environment cpack)
    string(REPLACE "," ";" environment "${environment}")
    set(dir "${WORK_DIR}/${folder}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    set(again "${CMAKE_COMMAND}" -E env --unset=LC_ALL ${environment}
      sh -c "umask \"$0\" && exec \"$@\"" "${umask}")
    if(KIND STREQUAL "source")
      run(ignored ${again} "${CMAKE_COMMAND}" "-DGIT=${GIT}" "-DSOURCE_DIR=${SOURCE_DIR}"
        "-DPREFIX=${top}/" "-DARCHIVE=${dir}/${name}" -P "${SOURCE_ARCHIVE}")
    else()
      execute_process(COMMAND ${again} "${cpack}" -B "${dir}"
        WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
      if(NOT status EQUAL 0)
        fail("cpack ${where} failed (${status}):\n${output}")
      endif()
    endif()
    if(NOT EXISTS "${dir}/${name}")
      fail("${where}, no ${name} in ${dir}")
    endif()
    expect_same_package("${dir}/${name}" "${where}" ${ARGN})
  endforeach()
endfunction()
