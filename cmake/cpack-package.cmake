# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# CPack's project config file: read once per package, with the settings that
# cmake/packaging.cmake left in CPACK_STACK_DEMO_*, it sets what depends on
# the package.

# The source archive is git archive of HEAD, made by its own target; CPack's
# would take the working tree as it is, edits and stray files included.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "The source archive is made by git archive of HEAD: cmake --build "
    "${CPACK_STACK_DEMO_BINARY_DIR} --target source-archive")
endif()

# Every file in a package dated to the release, as Debian dates a package's
# files to its changelog entry, so that the same sources give the same
# package; a SOURCE_DATE_EPOCH of the packager's own stands.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_STACK_DEMO_RELEASE_DATE AND CPACK_STACK_DEMO_DATE)
  execute_process(COMMAND "${CPACK_STACK_DEMO_DATE}" -u -d "${CPACK_STACK_DEMO_RELEASE_DATE}" +%s
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# Every package: the staged files' modes, whatever the umask. The .deb:
# Debian's layout for its staged files before CPack packs them, and its ar
# members and Installed-Size after. The tar.gz and the zip: packed again in
# name order, whatever the file system.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "")
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-debian.cmake")
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-deb-members.cmake")
elseif(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-archive-order.cmake")
endif()
