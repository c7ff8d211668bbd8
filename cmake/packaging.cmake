# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What ships, and the release packages. The project includes this file from
# its Install section, after GNUInstallDirs: it installs the manual page and
# sets up CPack, whose packages are named after the version and the target:
#
#   cpack                                  stack-demo-1.0.0-Linux-x86_64.tar.gz
#                                          stack-demo_1.0.0_amd64.deb
#                                          (Windows: stack-demo-1.0.0-Windows-x86_64.zip)
#   cpack --config CPackSourceConfig.cmake stack-demo-1.0.0-source.tar.gz
#
# in the build folder's packages/. CPack reads this file again, once per
# package as its project config file, and before it builds the Debian
# package as a pre-build script; each role has its section below.

# ---- Helpers, for every role ----

# stack_demo_next_line(TEXT_VAR LINE_VAR): moves the first line of TEXT_VAR
# into LINE_VAR. Lines are cut by hand rather than as a CMake list, so that
# semicolons and brackets in them stay as they are.
macro(stack_demo_next_line text_var line_var)
  string(FIND "${${text_var}}" "\n" _stack_demo_nl)
  if(_stack_demo_nl EQUAL -1)
    set(${line_var} "${${text_var}}")
    set(${text_var} "")
  else()
    string(SUBSTRING "${${text_var}}" 0 ${_stack_demo_nl} ${line_var})
    math(EXPR _stack_demo_nl "${_stack_demo_nl} + 1")
    string(SUBSTRING "${${text_var}}" ${_stack_demo_nl} -1 ${text_var})
  endif()
endmacro()

# stack_demo_release_date(OUT CHANGELOG VERSION): the date (YYYY-MM-DD) of
# VERSION's entry in the changelog, "## [VERSION] - DATE"; empty if none.
function(stack_demo_release_date out changelog version)
  file(READ "${changelog}" text)
  string(REPLACE "." "\\." version_regex "${version}")
  string(REGEX MATCH "\n## \\[${version_regex}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])"
    entry "\n${text}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# stack_demo_epoch(OUT DATE): seconds from 1970-01-01 to DATE (YYYY-MM-DD)
# at midnight UTC, by Hinnant's days-from-civil algorithm.
function(stack_demo_epoch out date)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ignored "${date}")
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  if(m GREATER 2)
    math(EXPR m "${m} - 3")
  else()
    math(EXPR m "${m} + 9")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + (153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR seconds "(${era} * 146097 + ${doe} - 719468) * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# ---- Configure: the manual page, CPack, the package tests ----
# In a function, so that none of its variables reach the project's scope.
function(stack_demo_packaging)
  # The changelog dates each release; the manual page shows the date of this one.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  stack_demo_release_date(STACK_DEMO_RELEASE_DATE "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    "${PROJECT_VERSION}")
  if(NOT STACK_DEMO_RELEASE_DATE)
    message(AUTHOR_WARNING "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
  endif()

  if(NOT WIN32)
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
    "the front of the list. Each run pushes four strings and pops two, and\n"
    "prints a five-line report of the stack's size, top and emptiness.")
  set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
  set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
  set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
  set(CPACK_PACKAGE_FILE_NAME
      "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_STRIP_FILES ON)

  # A Debian package for Debian's own architecture, where dpkg-shlibdeps can
  # work out the dependencies; cross builds get the archive alone.
  find_program(STACK_DEMO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  mark_as_advanced(STACK_DEMO_DPKG_SHLIBDEPS)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING
         AND STACK_DEMO_DPKG_SHLIBDEPS)
    set(CPACK_GENERATOR TGZ DEB)
  else()
    set(CPACK_GENERATOR TGZ)
  endif()

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  set(CPACK_SOURCE_GENERATOR TGZ)
  set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-source")

  # What the later roles need from this configuration.
  find_package(Git QUIET)
  find_program(STACK_DEMO_GZIP gzip)
  mark_as_advanced(STACK_DEMO_GZIP)
  set(CPACK_STACK_DEMO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set(CPACK_STACK_DEMO_BINARY_DIR "${PROJECT_BINARY_DIR}")
  set(CPACK_STACK_DEMO_GIT "${GIT_EXECUTABLE}")
  set(CPACK_STACK_DEMO_GZIP "${STACK_DEMO_GZIP}")
  set(CPACK_STACK_DEMO_STRIP "${CMAKE_STRIP}")
  set(CPACK_STACK_DEMO_BINDIR "${CMAKE_INSTALL_BINDIR}")
  set(CPACK_STACK_DEMO_MANDIR "${CMAKE_INSTALL_MANDIR}")
  set(CPACK_STACK_DEMO_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
  if(STACK_DEMO_RELEASE_DATE)
    stack_demo_epoch(CPACK_STACK_DEMO_RELEASE_EPOCH "${STACK_DEMO_RELEASE_DATE}")
  endif()
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_FILE}")
  # include(CPack) leaves the source archive's name and generator in these.
  set(package_file_name "${CPACK_PACKAGE_FILE_NAME}")
  set(generators ${CPACK_GENERATOR})
  include(CPack)

  # Tests of the packages that cpack made, for a workflow that packages
  # before it tests; without the option a build never needs the packages.
  option(STACK_DEMO_CHECK_PACKAGES "Add tests that check the packages made by cpack" OFF)
  if(STACK_DEMO_CHECK_PACKAGES)
    find_program(STACK_DEMO_LINTIAN lintian)
    find_program(STACK_DEMO_DPKG_DEB dpkg-deb)
    find_program(STACK_DEMO_MANDOC mandoc)
    find_program(STACK_DEMO_GROFF groff)
    mark_as_advanced(STACK_DEMO_LINTIAN STACK_DEMO_DPKG_DEB STACK_DEMO_MANDOC STACK_DEMO_GROFF)
    # The checkers that the tests below need, found now rather than missed later.
    set(checkers "")
    if("DEB" IN_LIST CPACK_GENERATOR)
      list(APPEND checkers LINTIAN lintian DPKG_DEB dpkg)
    endif()
    if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
      list(APPEND checkers MANDOC mandoc GROFF groff-base)
    endif()
    # A native Linux build makes the Debian package only with dpkg-shlibdeps.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
      list(APPEND checkers DPKG_SHLIBDEPS dpkg-dev)
    endif()
    while(checkers)
      list(POP_FRONT checkers checker package)
      if(NOT STACK_DEMO_${checker})
        string(TOLOWER "${checker}" program)
        string(REPLACE "_" "-" program "${program}")
        message(FATAL_ERROR "STACK_DEMO_CHECK_PACKAGES needs ${program}, which is not installed "
          "(on Debian: apt-get install ${package})")
      endif()
    endwhile()
    set(package_dir "${CPACK_PACKAGE_DIRECTORY}")
    set(common
      "-DVERSION=${PROJECT_VERSION}"
      "-DREPORT=${PROJECT_SOURCE_DIR}/tests/expected/report.txt"
      "-DBINDIR=${CMAKE_INSTALL_BINDIR}"
      "-DMANDIR=${CMAKE_INSTALL_MANDIR}"
      "-DDOCDIR=${CMAKE_INSTALL_DOCDIR}"
      "-DREADELF=${CMAKE_READELF}"
      "-DOBJDUMP=${CMAKE_OBJDUMP}"
      "-DNATIVE=$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>")
    function(stack_demo_add_package_test name)
      add_test(NAME package.${name}
        COMMAND "${CMAKE_COMMAND}" ${common} "-DKIND=${name}"
          "-DWORK_DIR=${PROJECT_BINARY_DIR}/package-checks/${name}" ${ARGN}
          -P "${PROJECT_SOURCE_DIR}/tests/check_packages.cmake")
      # Far above the slowest, package.source, which builds the archive.
      set_tests_properties(package.${name} PROPERTIES TIMEOUT 180)
    endfunction()
    if("TGZ" IN_LIST generators)
      stack_demo_add_package_test(tgz "-DPACKAGE=${package_dir}/${package_file_name}.tar.gz")
    endif()
    if("ZIP" IN_LIST generators)
      stack_demo_add_package_test(zip "-DPACKAGE=${package_dir}/${package_file_name}.zip")
    endif()
    if("DEB" IN_LIST generators)
      execute_process(COMMAND dpkg --print-architecture
        OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
      stack_demo_add_package_test(deb
        "-DPACKAGE=${package_dir}/${PROJECT_NAME}_${PROJECT_VERSION}_${deb_arch}.deb"
        "-DARCHITECTURE=${deb_arch}"
        "-DDPKG_DEB=${STACK_DEMO_DPKG_DEB}" "-DLINTIAN=${STACK_DEMO_LINTIAN}")
    endif()
    # The source archive is the same for every target; it is checked, and
    # built, in native builds.
    if(NOT CMAKE_CROSSCOMPILING)
      stack_demo_add_package_test(source
        "-DPACKAGE=${package_dir}/${CPACK_SOURCE_PACKAGE_FILE_NAME}.tar.gz"
        "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DGIT=${GIT_EXECUTABLE}"
        "-DGENERATOR=${CMAKE_GENERATOR}")
    endif()
    if(NOT WIN32)
      stack_demo_add_package_test(man "-DPAGE=${PROJECT_BINARY_DIR}/man/stack-demo.1"
        "-DMANDOC=${STACK_DEMO_MANDOC}" "-DGROFF=${STACK_DEMO_GROFF}")
    endif()
  endif()
endfunction()

get_property(stack_demo_cmake_role GLOBAL PROPERTY CMAKE_ROLE)
if(stack_demo_cmake_role STREQUAL "PROJECT")
  stack_demo_packaging()
  return()
endif()

# ---- CPack, before it builds the Debian package: Debian's layout ----
# The staged tree becomes what Debian policy asks for: the license as a
# machine-readable copyright file, the changelog in Debian's format, changelog
# and manual page compressed with gzip -9n (no name or time stamp, so that
# the same sources give the same bytes), programs without the sections that
# dh_strip also removes, and the usual permissions.
if(CPACK_TEMPORARY_DIRECTORY)
  set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${root}/${CPACK_STACK_DEMO_DOCDIR}")
  if(NOT CPACK_STACK_DEMO_GZIP)
    message(FATAL_ERROR "The Debian package needs gzip")
  endif()

  # copyright: LICENSE's copyright line and its text, in Debian's format.
  file(READ "${doc}/LICENSE" license)
  set(body "")
  set(holder "")
  while(NOT license STREQUAL "")
    stack_demo_next_line(license line)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    elseif(holder AND line STREQUAL "")
      string(APPEND body " .\n")
    elseif(holder)
      string(APPEND body " ${line}\n")
    endif()
  endwhile()
  string(REGEX REPLACE "^( \\.\n)+" "" body "${body}")
  string(REGEX REPLACE "( \\.\n)+$" "" body "${body}")
  file(WRITE "${doc}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "${body}")
  file(REMOVE "${doc}/LICENSE")

  # changelog: each dated entry of CHANGELOG.md as a Debian changelog entry,
  # its "### Kind" headings as items and its list items below them.
  file(READ "${doc}/CHANGELOG.md" markdown)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(changelog "")
  set(trailer "")
  while(NOT markdown STREQUAL "")
    stack_demo_next_line(markdown line)
    if(line MATCHES "^## \\[([^]]+)\\] - ([0-9]+)-([0-9]+)-([0-9]+)")
      set(version "${CMAKE_MATCH_1}")
      math(EXPR year "${CMAKE_MATCH_2}")
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      # The day of the week (0 is Sunday), by Sakamoto's method.
      set(y ${year})
      if(month LESS 3)
        math(EXPR y "${year} - 1")
      endif()
      math(EXPR m "${month} - 1")
      list(GET month_offsets ${m} offset)
      math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
      list(GET days ${weekday} weekday)
      list(GET months ${m} month_name)
      if(day LESS 10)
        set(day "0${day}")
      endif()
      string(APPEND changelog "${trailer}${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n")
      set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(line MATCHES "^## ")
      set(version "") # an entry without a date, such as [Unreleased]
    elseif(version AND line MATCHES "^### (.+)$")
      string(APPEND changelog "\n  * ${CMAKE_MATCH_1}:\n")
    elseif(version AND line MATCHES "^[-*] (.+)$")
      string(APPEND changelog "    - ${CMAKE_MATCH_1}\n")
    elseif(version AND line MATCHES "^  +(.+)$")
      string(APPEND changelog "      ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${doc}/changelog" "${changelog}${trailer}")
  file(REMOVE "${doc}/CHANGELOG.md")

  foreach(file IN ITEMS "${doc}/changelog" "${root}/${CPACK_STACK_DEMO_MANDIR}/man1/stack-demo.1")
    execute_process(COMMAND "${CPACK_STACK_DEMO_GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  file(GLOB programs LIST_DIRECTORIES false "${root}/${CPACK_STACK_DEMO_BINDIR}/*")
  if(CPACK_STACK_DEMO_STRIP)
    foreach(program IN LISTS programs)
      execute_process(COMMAND "${CPACK_STACK_DEMO_STRIP}" --remove-section=.comment
                              --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()

  # Whatever the umask: directories and programs rwxr-xr-x, the rest rw-r--r--.
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(REMOVE_ITEM dirs ${files})
  list(REMOVE_ITEM files ${programs})
  set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
  file(CHMOD ${dirs} ${programs} PERMISSIONS ${rwxr_xr_x})
  file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  return()
endif()

# ---- CPack, once per package: settings that depend on the package ----
# Every file in a package dated to the release, as Debian dates a package's
# files to its changelog entry, so that the same sources give the same
# package; a SOURCE_DATE_EPOCH of the packager's own stands.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_STACK_DEMO_RELEASE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_STACK_DEMO_RELEASE_EPOCH}")
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_FILE}")
else()
  set(CPACK_PRE_BUILD_SCRIPTS "")
endif()

# The source archive holds exactly the files git tracks: every path git
# reports as untracked (whole folders where nothing in them is tracked, such
# as build folders) and .git itself are left out. Outside a git checkout,
# .git, this build folder and the build folders that .gitignore names are.
if(CPACK_INSTALLED_DIRECTORIES)
  set(source "${CPACK_STACK_DEMO_SOURCE_DIR}")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_regex "${source}")
  set(CPACK_IGNORE_FILES "^${source_regex}/\\.git(/|$)")
  set(in_git_checkout FALSE)
  if(CPACK_STACK_DEMO_GIT)
    execute_process(COMMAND "${CPACK_STACK_DEMO_GIT}" -C "${source}" rev-parse --show-prefix
      RESULT_VARIABLE status OUTPUT_VARIABLE prefix ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Only when the source folder is the checkout's top: below it, the
    # untracked paths of the folders around it would not be seen.
    if(status EQUAL 0 AND prefix STREQUAL "")
      set(in_git_checkout TRUE)
    endif()
  endif()
  if(in_git_checkout)
    execute_process(
      COMMAND "${CPACK_STACK_DEMO_GIT}" -C "${source}" -c core.quotePath=off
              ls-files --others --directory
      OUTPUT_VARIABLE untracked COMMAND_ERROR_IS_FATAL ANY)
    while(NOT untracked STREQUAL "")
      stack_demo_next_line(untracked path)
      if(path STREQUAL "")
        continue()
      endif()
      if(path MATCHES "^\"")
        message(FATAL_ERROR "Cannot leave out the untracked path ${path}: rename or remove it")
      endif()
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" path_regex "${path}")
      if(path MATCHES "/$")
        list(APPEND CPACK_IGNORE_FILES "^${source_regex}/${path_regex}")
      else()
        list(APPEND CPACK_IGNORE_FILES "^${source_regex}/${path_regex}$")
      endif()
    endwhile()
  else()
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" binary_regex
      "${CPACK_STACK_DEMO_BINARY_DIR}")
    # This build folder, and the build folders that .gitignore names.
    list(APPEND CPACK_IGNORE_FILES "^${binary_regex}/" "^${source_regex}/(build|out)/"
      "^${source_regex}/cmake-build-[^/]*/" "^${source_regex}/CMakeUserPresets\\.json$")
  endif()
endif()
