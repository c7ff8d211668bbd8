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
  # ---- The release's date and a run's words, read by tools/ ----
  # The changelog dates each release; the manual page shows the date of this
  # one. The words on a run (tools/facts.py: main.cpp's pushes and pops, the
  # fixture's lines and bytes) make the manual page and the description.
  set(changelog "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  set(main_cpp "${PROJECT_SOURCE_DIR}/main.cpp")
  set(fixture "${PROJECT_SOURCE_DIR}/tests/expected/report.txt")
  set(tools "${PROJECT_SOURCE_DIR}/tools")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}" "${main_cpp}"
    "${fixture}" "${tools}/facts.py" "${tools}/changelog.py")
  set(STACK_DEMO_RELEASE_DATE "")
  set(facts "")
  set(unreadable "${STACK_DEMO_PYTHON_MISSING}")
  if(STACK_DEMO_PYTHON)
    execute_process(
      COMMAND "${STACK_DEMO_PYTHON}" -B "${tools}/changelog.py" date "${changelog}"
        "${PROJECT_VERSION}"
      OUTPUT_VARIABLE STACK_DEMO_RELEASE_DATE ERROR_VARIABLE why RESULT_VARIABLE status
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE TIMEOUT 30)
    if(NOT status EQUAL 0)
      message(AUTHOR_WARNING "${why}")
    endif()
    execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${tools}/facts.py" json "${main_cpp}"
        "${fixture}"
      OUTPUT_VARIABLE facts ERROR_VARIABLE why RESULT_VARIABLE status
      ERROR_STRIP_TRAILING_WHITESPACE TIMEOUT 30)
    if(status EQUAL 0)
      string(JSON unreadable GET "${facts}" unreadable)
    else()
      set(facts "")
      set(unreadable "tools/facts.py failed (${status}): ${why}")
    endif()
  endif()
  # Each word, STACK_DEMO_PUSH_COUNT..., or "(unknown)" where there is none.
  foreach(word PUSH_COUNT POPS REPORT_LINES)
    set(STACK_DEMO_${word} "(unknown)")
    if(facts)
      string(JSON STACK_DEMO_${word} GET "${facts}" words STACK_DEMO_${word})
    endif()
  endforeach()
  # What cannot be read never stops configure: this says why, and the package checks fail.
  set(STACK_DEMO_FACTS_UNREADABLE "${unreadable}")
  if(NOT STACK_DEMO_PYTHON AND NOT WIN32)
    message(NOTICE "The manual page is left out, and the package's description says "
      "\"(unknown)\": ${STACK_DEMO_PYTHON_MISSING}")
  elseif(unreadable)
    message(NOTICE "The manual page and the package's description say \"(unknown)\": "
      "${unreadable}; the package checks fail until they can be read")
  endif()

  if(STACK_DEMO_PYTHON AND NOT WIN32)
    # The page shows the report as the tests' fixture has it (STACK_DEMO_REPORT, in roff);
    # written at configure, so that any path works where a build rule's OUTPUT would not.
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/man")
    execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${tools}/facts.py" fill "${main_cpp}"
        "${fixture}" "${PROJECT_SOURCE_DIR}/man/stack-demo.1.in"
        "${PROJECT_BINARY_DIR}/man/stack-demo.1" "PROJECT_VERSION=${PROJECT_VERSION}"
        "STACK_DEMO_RELEASE_DATE=${STACK_DEMO_RELEASE_DATE}"
      ERROR_VARIABLE why RESULT_VARIABLE status ERROR_STRIP_TRAILING_WHITESPACE TIMEOUT 30)
    if(status EQUAL 0)
      install(FILES "${PROJECT_BINARY_DIR}/man/stack-demo.1"
              DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    else()
      message(NOTICE "The manual page is left out: ${why}")
    endif()
  endif()

  # The address that every commit of the project carries (git log): the only
  # one it has. Debian requires a Maintainer with an address.
  set(STACK_DEMO_PACKAGE_CONTACT
      "The stack-demo authors <maintainers@users.noreply.c-seed-820cd50d.example>" CACHE STRING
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
  # Linux of its architecture. Others get the archive of whatever was built.
  # On Linux, the archive of a build that is not static is named "-dynamic",
  # whichever generator makes it (cpack -G TGZ beside the .deb too), so that
  # it is never taken for the release archive.
  get_target_property(linkage stack-demo STACK_DEMO_LINKAGE)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT linkage MATCHES "^static(-pie)?$")
    string(APPEND CPACK_PACKAGE_FILE_NAME "-dynamic")
  endif()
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
  set(CPACK_STACK_DEMO_PYTHON "${STACK_DEMO_PYTHON}")
  set(CPACK_STACK_DEMO_PYTHON_MISSING "${STACK_DEMO_PYTHON_MISSING}")
  set(CPACK_STACK_DEMO_CHANGELOG_TOOL "${tools}/changelog.py")
  set(CPACK_STACK_DEMO_DOCLINKS_TOOL "${tools}/doclinks.py")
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

  # Where CMake refuses custom targets (cmake/tools.cmake), the two are left
  # out, said once.
  if(STACK_DEMO_TARGETS_REFUSED)
    message(NOTICE "The source-archive and release targets are left out: "
      "${STACK_DEMO_TARGETS_REFUSED}; configure in another folder for them")
  else()
    add_custom_target(source-archive
      COMMAND "${CMAKE_COMMAND}" "-DGIT=${GIT_EXECUTABLE}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "-DPREFIX=${PROJECT_NAME}-${PROJECT_VERSION}/" "-DARCHIVE=${source_archive}"
        -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source-archive.cmake"
      COMMENT "git archive of HEAD: ${source_archive}" VERBATIM)
  endif()

  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package-tests.cmake")
  stack_demo_package_tests(stack-demo)
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release.cmake")
  stack_demo_release()
endfunction()

# stack_demo_install_doc_links(): the installed README's and OUTPUT.md's
# links made to resolve where they are installed (tools/doclinks.py): the
# lesson pages beside them, not under build/lesson. Called last, so that it
# runs after every document and page is installed.
function(stack_demo_install_doc_links)
  if(NOT STACK_DEMO_PYTHON)
    message(NOTICE "The installed README keeps the source tree's links: "
      "${STACK_DEMO_PYTHON_MISSING}")
    return()
  endif()
  install(CODE "
    set(doc \"${CMAKE_INSTALL_DOCDIR}\")
    if(NOT IS_ABSOLUTE \"\${doc}\")
      set(doc \"\${CMAKE_INSTALL_PREFIX}/\${doc}\")
    endif()
    execute_process(COMMAND \"${STACK_DEMO_PYTHON}\" -B \"${PROJECT_SOURCE_DIR}/tools/doclinks.py\"
        \"\$ENV{DESTDIR}\${doc}\" RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"The installed documents' links: \${errors}\")
    endif()")
endfunction()

stack_demo_packaging()
