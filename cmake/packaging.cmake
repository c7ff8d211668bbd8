# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What ships, and the release packages. The project includes this file from
# its Install section, after GNUInstallDirs: it installs the manual page,
# sets up CPack and adds the target that makes the source archive. In the
# build folder's packages/:
#
#   cpack                            stack-demo_1.0.0_amd64.deb (the plain build)
#                                    stack-demo-1.0.0-Linux-x86_64.tar.gz
#                                    (a STACK_DEMO_STATIC build: runs on any Linux)
#                                    stack-demo-1.0.0-Windows-x86_64.zip (Windows)
#   cmake --build . -t source-archive  stack-demo-1.0.0.tar.gz (git archive of HEAD)
#   cmake --build . -t release       all of them, from the package presets, in
#                                    stack-demo-1.0.0/ with SHA256SUMS
#
# CPack then reads cmake/cpack-package.cmake once per package, which picks
# the scripts that shape the .deb (cmake/cpack-deb*.cmake).
include_guard(GLOBAL)

# In a function, so that none of its variables reach the project's scope.
function(stack_demo_packaging)
  # The changelog dates each release; the manual page shows the date of this one.
  set(changelog "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  file(READ "${changelog}" text)
  string(REPLACE "." "\\." version_regex "${PROJECT_VERSION}")
  string(REGEX MATCH "\n## \\[${version_regex}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])"
    entry "\n${text}")
  set(STACK_DEMO_RELEASE_DATE "${CMAKE_MATCH_1}")
  if(NOT STACK_DEMO_RELEASE_DATE)
    message(AUTHOR_WARNING "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
  endif()

  # What a run does, in words, for the page and the package's description.
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/report-facts.cmake")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/main.cpp" "${PROJECT_SOURCE_DIR}/tests/expected/report.txt")
  stack_demo_report_facts("${PROJECT_SOURCE_DIR}/main.cpp"
    "${PROJECT_SOURCE_DIR}/tests/expected/report.txt")
  # A changed main.cpp never stops configure; the package checks then fail.
  if(STACK_DEMO_FACTS_UNREADABLE)
    message(NOTICE "The manual page and the package's description say \"(unknown)\": "
      "${STACK_DEMO_FACTS_UNREADABLE}; the package checks fail until they can be read")
  endif()

  if(NOT WIN32)
    # The page shows the report as the tests' fixture has it, in roff: a
    # backslash and a hyphen escaped, a blank at a line's end kept, a line
    # that starts with a control character protected.
    set(fixture "${PROJECT_SOURCE_DIR}/tests/expected/report.txt")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fixture}")
    file(READ "${fixture}" report)
    string(REPLACE "\\" "\\e" report "${report}")
    string(REPLACE "-" "\\-" report "${report}")
    string(REPLACE " \n" "\\ \n" report "${report}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" report "${report}")
    string(REGEX REPLACE "\n$" "" STACK_DEMO_REPORT "${report}")
    configure_file("${PROJECT_SOURCE_DIR}/man/stack-demo.1.in"
                   "${PROJECT_BINARY_DIR}/man/stack-demo.1" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/man/stack-demo.1"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()

  set(STACK_DEMO_PACKAGE_CONTACT "The stack-demo authors <stack-demo@example.org>" CACHE STRING
      "Maintainer of the release packages, \"Name <address>\"")

  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_PACKAGE_VENDOR "The stack-demo authors")
  set(CPACK_PACKAGE_CONTACT "${STACK_DEMO_PACKAGE_CONTACT}")
  # The one-line summary in Debian's synopsis style, without a leading article.
  string(REGEX REPLACE "^(A|An|The) " "" CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "stack-demo shows how the C++ standard library's doubly linked list,\n"
    "std::list<std::string>, serves as a last-in-first-out stack whose top is\n"
    "the front of the list. Each run pushes ${STACK_DEMO_PUSH_COUNT} strings and pops "
    "${STACK_DEMO_POPS}, and\n"
    "prints a ${STACK_DEMO_REPORT_LINES}-line report of the stack's size, top and emptiness.")
  set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
  set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
  set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
  set(CPACK_PACKAGE_FILE_NAME
      "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_STRIP_FILES ON)
  # A package stages its files under its own root: an absolute install
  # folder (as Nix passes them) would be written to the real system and left
  # out of the package, so cpack stops at it instead.
  set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)

  # Linux: the .deb holds the plain build, as Debian links its C library
  # shared, for Debian's own architecture, where dpkg-shlibdeps can work out
  # its dependencies; the tar.gz holds a static build, which runs on any
  # Linux of its architecture. Others get the archive of whatever was built;
  # on Linux its name says that it is linked dynamically, so that it is never
  # taken for the release archive.
  get_target_property(linkage stack-demo STACK_DEMO_LINKAGE)
  find_program(STACK_DEMO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  mark_as_advanced(STACK_DEMO_DPKG_SHLIBDEPS)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  elseif(linkage MATCHES "^static(-pie)?$")
    set(CPACK_GENERATOR TGZ)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING
         AND STACK_DEMO_DPKG_SHLIBDEPS)
    set(CPACK_GENERATOR DEB)
  else()
    set(CPACK_GENERATOR TGZ)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
      string(APPEND CPACK_PACKAGE_FILE_NAME "-dynamic")
    endif()
  endif()

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # cmake/cpack-debian.cmake works out Depends itself, with dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

  # The source archive is git's (cmake/source-archive.cmake); CPack's own
  # (the package_source target, cpack --config CPackSourceConfig.cmake)
  # would take the working tree as it is, so cmake/cpack-package.cmake
  # refuses it.
  set(CPACK_SOURCE_GENERATOR TGZ)
  set(source_archive "${CPACK_PACKAGE_DIRECTORY}/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")

  # What the later roles need from this configuration.
  find_package(Git QUIET)
  find_program(STACK_DEMO_GZIP gzip)
  find_program(STACK_DEMO_DATE date)
  mark_as_advanced(STACK_DEMO_GZIP STACK_DEMO_DATE)
  set(CPACK_STACK_DEMO_GZIP "${STACK_DEMO_GZIP}")
  set(CPACK_STACK_DEMO_DATE "${STACK_DEMO_DATE}")
  set(CPACK_STACK_DEMO_DPKG_SHLIBDEPS "${STACK_DEMO_DPKG_SHLIBDEPS}")
  set(CPACK_STACK_DEMO_STRIP "${CMAKE_STRIP}")
  set(CPACK_STACK_DEMO_READELF "${CMAKE_READELF}")
  set(CPACK_STACK_DEMO_AR "${CMAKE_AR}")
  set(CPACK_STACK_DEMO_PROGRAM "${CMAKE_INSTALL_BINDIR}/stack-demo${CMAKE_EXECUTABLE_SUFFIX}")
  set(CPACK_STACK_DEMO_MANDIR "${CMAKE_INSTALL_MANDIR}")
  set(CPACK_STACK_DEMO_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
  set(CPACK_STACK_DEMO_RELEASE_DATE "${STACK_DEMO_RELEASE_DATE}")
  set(CPACK_STACK_DEMO_BINARY_DIR "${PROJECT_BINARY_DIR}")
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cpack-package.cmake")
  # include(CPack) leaves the source archive's name and generator in these.
  set(package_file_name "${CPACK_PACKAGE_FILE_NAME}")
  set(generators ${CPACK_GENERATOR})
  include(CPack)

  add_custom_target(source-archive
    COMMAND "${CMAKE_COMMAND}" "-DGIT=${GIT_EXECUTABLE}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "-DPREFIX=${PROJECT_NAME}-${PROJECT_VERSION}/" "-DARCHIVE=${source_archive}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source-archive.cmake"
    COMMENT "git archive of HEAD: ${source_archive}" VERBATIM)

  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package-tests.cmake")
  stack_demo_package_tests(stack-demo)
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release.cmake")
  stack_demo_release()
endfunction()

stack_demo_packaging()
