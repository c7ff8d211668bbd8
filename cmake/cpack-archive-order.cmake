# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack post-build script, for the tar.gz and the zip: CPack adds the
# staged files in the order the build folder's file system lists them, which
# differs between file systems (tmpfs and ext4), so the same sources would
# give other bytes. Each archive is packed again from the staged tree with
# its entries in name order, owned by root, dated SOURCE_DATE_EPOCH where it
# is set: the tar.gz by GNU tar (--sort=name) and gzip -9n, the zip by
# Info-ZIP's zip -X (no owner, no extra times), from a sorted list.

# Names sorted, and tools' words read, as the C locale has them.
set(ENV{LC_ALL} C)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top "${name}")
  set(staged "${CPACK_TOPLEVEL_DIRECTORY}/${top}")
  if(NOT IS_DIRECTORY "${staged}")
    message(FATAL_ERROR "${name}: no staged tree ${staged} to pack in name order")
  endif()
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(again "${package}.sorted")
  if(name MATCHES "\\.tar\\.gz$")
    find_program(STACK_DEMO_TAR NAMES gtar tar)
    if(NOT STACK_DEMO_TAR OR NOT CPACK_STACK_DEMO_GZIP)
      message(FATAL_ERROR "${name} is packed in name order by GNU tar and gzip")
    endif()
    set(mtime "")
    if(NOT epoch STREQUAL "")
      set(mtime "--mtime=@${epoch}")
    endif()
    execute_process(
      COMMAND "${STACK_DEMO_TAR}" --create --sort=name --format=gnu --owner=root:0
        --group=root:0 ${mtime} -C "${CPACK_TOPLEVEL_DIRECTORY}" --file=- "${top}"
      COMMAND "${CPACK_STACK_DEMO_GZIP}" -9n
      OUTPUT_FILE "${again}" RESULTS_VARIABLE statuses ERROR_VARIABLE errors)
    if(NOT statuses MATCHES "^0;0$")
      message(FATAL_ERROR "${name}: tar | gzip failed (${statuses}):\n${errors}")
    endif()
  elseif(name MATCHES "\\.zip$")
    find_program(STACK_DEMO_ZIP zip)
    find_program(STACK_DEMO_TOUCH touch)
    if(NOT STACK_DEMO_ZIP OR NOT STACK_DEMO_TOUCH)
      message(FATAL_ERROR "${name} is packed in name order by zip (on Debian: apt-get install "
        "zip) and touch")
    endif()
    # Name order, a folder's entries after it: "/" sorts before any other
    # character of a name.
    file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
      "${staged}/*")
    list(TRANSFORM paths REPLACE "/" "\t")
    list(SORT paths)
    list(TRANSFORM paths REPLACE "\t" "/")
    list(TRANSFORM paths PREPEND "${CPACK_TOPLEVEL_DIRECTORY}/" OUTPUT_VARIABLE full)
    if(NOT epoch STREQUAL "")
      execute_process(COMMAND "${STACK_DEMO_TOUCH}" -h -d "@${epoch}" ${full}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(JOIN paths "\n" list)
    file(WRITE "${package}.list" "${list}\n")
    file(REMOVE "${again}")
    # zip writes local times: UTC, so that the time zone changes nothing.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0
      "${STACK_DEMO_ZIP}" -X -q -@ "${again}" INPUT_FILE "${package}.list"
      WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status
      ERROR_VARIABLE errors)
    file(REMOVE "${package}.list")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: zip failed (${status}):\n${errors}")
    endif()
  else()
    continue()
  endif()
  file(RENAME "${again}" "${package}")
endforeach()
