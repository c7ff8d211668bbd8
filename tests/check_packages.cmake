# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks one release package that cpack made, as a user receives it:
#
#   cmake -DKIND=tgz|zip|deb|source|absolute_dirs|man -DPACKAGE=file -DWORK_DIR=dir
#         -DVERSION=x.y.z -DREPORT=tests/expected/report.txt [settings] -P check_packages.cmake
#
# tgz, zip  the files in the archive; the program in it prints the report
#           (where it runs natively); it is stripped, and the Windows one
#           needs no DLL beyond the system's own (OBJDUMP). The tar.gz has
#           the usual modes, and where the build is static (LINKAGE) its
#           program loads no library and, built for another target, runs
#           under RUNNER alone, an emulator without the target's libraries.
# deb       the same, plus Debian's paths, owners and permissions, the
#           control fields (DPKG_DEB), md5sums, gzip -9n files, a libc6
#           floor that covers every glibc version the program needs, and
#           lintian finds no error or warning (LINTIAN); natively, the
#           same bytes again from a build configured as this one (SOURCE_DIR,
#           GENERATOR, SAME_BUILD) in another folder.
# source    byte for byte git archive of HEAD under VERSION's folder (GIT,
#           SOURCE_DIR, GZIP), holding VERSION's CMakeLists.txt, and the
#           program builds from the archive alone and prints the report
#           (GENERATOR).
# absolute_dirs  a static build of SOURCE_DIR (GENERATOR) with an absolute
#           CMAKE_INSTALL_DOCDIR: cpack (CPACK) stops and says why, makes no
#           package and writes nothing to that folder.
# man       the configured manual page (PAGE) is clean for mandoc and groff.
# tgz, zip, deb and source also make the package again under each umask of
# a table (UMASKS) and under a French locale (made with localedef where the
# system lacks it), with cpack in BUILD_DIR (CPACK) or with the source
# archive's script (SOURCE_ARCHIVE): each must be the same bytes.
# tgz (static) and deb, native: their program's size is PACKAGING.md's.
# A check whose tool is missing says "Not checked:" and is left out.

cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")
# The tools' output (readelf, objdump, dpkg-deb, tar, lintian...) is read
# as the C locale writes it, whatever the builder's.
set(ENV{LC_ALL} C)

if(FACTS_UNREADABLE)
  fail("the manual page and the package's description say \"(unknown)\" for main.cpp's "
    "pushes and pops: ${FACTS_UNREADABLE}")
endif()

# The lesson pages, where configure made them (LESSON_PAGE): every page of
# the build's manifest (lesson/pages.json: lesson.html and one for each of
# the learners' pages' changes that compiles) but the model answers', which
# are not installed, and a page of a program whose behaviour is undefined,
# which the build leaves out where that program crashes: that one where the
# build made it.
set(lesson_page "")
if(LESSON_PAGE)
  file(READ "${BUILD_DIR}/lesson/pages.json" manifest)
  string(JSON count LENGTH "${manifest}" pages)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON change_page GET "${manifest}" pages ${index} name)
    string(JSON undefined GET "${manifest}" pages ${index} undefined)
    string(JSON answer GET "${manifest}" pages ${index} answer)
    if(answer)
      continue()
    endif()
    if(NOT undefined OR EXISTS "${BUILD_DIR}/lesson/${change_page}.html")
      list(APPEND lesson_page "${change_page}.html")
    endif()
  endforeach()
endif()

set(required_settings KIND WORK_DIR VERSION REPORT)
if(NOT KIND MATCHES "^(man|absolute_dirs)$")
  list(APPEND required_settings PACKAGE)
endif()
foreach(required IN LISTS required_settings)
  if(NOT DEFINED ${required} OR ${required} STREQUAL "")
    fail("check_packages.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT KIND MATCHES "^(man|absolute_dirs)$" AND NOT EXISTS "${PACKAGE}")
  fail("No package ${PACKAGE}: make the packages first (cpack, and the source-archive "
       "target for the source archive, in the build folder)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${PACKAGE}" NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top "${name}")

if(KIND STREQUAL "tgz")
  # ---- The Linux archive: the install layout under one folder ----
  archive_files(files "${PACKAGE}")
  list(TRANSFORM lesson_page PREPEND "${top}/${DOCDIR}/" OUTPUT_VARIABLE page)
  expect_same("${name}" "${files}"
    "${top}/${BINDIR}/stack-demo;${top}/${MANDIR}/man1/stack-demo.1"
    "${top}/${DOCDIR}/README.md;${top}/${DOCDIR}/OUTPUT.md;${top}/${DOCDIR}/LICENSE;${top}/${DOCDIR}/CHANGELOG.md"
    "${top}/${DOCDIR}/examples/main.cpp" ${page})
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" program_regex
    "${top}/${BINDIR}/stack-demo")
  expect_archive_modes("^${program_regex}$" IN_NAME_ORDER)
  unpack("${PACKAGE}" "${WORK_DIR}/unpacked")
  set(tree "${WORK_DIR}/unpacked/${top}")
  expect_stripped_elf("${tree}/${BINDIR}/stack-demo")
  if(LINKAGE MATCHES "^static")
    expect_no_library("${tree}/${BINDIR}/stack-demo")
  endif()
  expect_man_version("${tree}/${MANDIR}/man1/stack-demo.1")
  expect_links_resolve("${tree}/${DOCDIR}")
  expect_report("${tree}/${BINDIR}/stack-demo")
  if(LINKAGE MATCHES "^static")
    expect_packaging_size("${tree}/${BINDIR}/stack-demo" 1)
    expect_packaging_kernel("${tree}/${BINDIR}/stack-demo")
  endif()
  expect_same_again("${CMAKE_COMMAND}" -E tar tvf)

elseif(KIND STREQUAL "zip")
  # ---- The Windows archive: program and documents side by side ----
  archive_files(files "${PACKAGE}")
  expect_same("${name}" "${files}"
    "${top}/stack-demo.exe;${top}/README.md;${top}/OUTPUT.md;${top}/LICENSE;${top}/CHANGELOG.md"
    "${top}/examples/main.cpp")
  expect_archive_modes("^${top}/stack-demo\\.exe$" IN_NAME_ORDER)
  unpack("${PACKAGE}" "${WORK_DIR}/unpacked")
  expect_links_resolve("${WORK_DIR}/unpacked/${top}")
  set(program "${WORK_DIR}/unpacked/${top}/stack-demo.exe")
  if(NOT OBJDUMP)
    fail("No objdump for Windows programs (CMAKE_OBJDUMP) to check ${program}")
  endif()
  run(headers "${OBJDUMP}" -p -h "${program}")
  if(NOT headers MATCHES "file format pei-x86-64")
    fail("${program} is not a 64-bit Windows program:\n${headers}")
  endif()
  if(headers MATCHES "\\.debug_")
    fail("${program} is not stripped")
  endif()
  # Only DLLs that every Windows has: a DLL of the toolchain's own (the C++
  # runtime, libgcc, winpthread, libssp) would be missing on the user's system.
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  if(NOT imports)
    fail("${program} imports no DLL at all: objdump output not understood")
  endif()
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll_lower)
    if(NOT dll_lower MATCHES "^(kernel32|msvcrt|ucrtbase|advapi32|user32|shell32|ws2_32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")
      fail("${program} needs ${dll}, which Windows does not have")
    endif()
  endforeach()
  expect_same_again("${CMAKE_COMMAND}" -E tar tvf)

elseif(KIND STREQUAL "deb")
  include("${CMAKE_CURRENT_LIST_DIR}/check_packages_deb.cmake")

elseif(KIND STREQUAL "source")
  # ---- The source archive: git archive of HEAD, and it builds ----
  if(NOT name STREQUAL "stack-demo-${VERSION}.tar.gz")
    fail("The source archive is ${name}, expected stack-demo-${VERSION}.tar.gz")
  endif()
  if(NOT GIT OR NOT GZIP)
    fail("The source archive is checked against git archive, with git and gzip (GIT, GZIP)")
  endif()
  archive_files(files "${PACKAGE}")
  list(FILTER files EXCLUDE REGEX "^${top}/")
  if(files)
    list(GET files 0 outside)
    fail("${name} holds files outside its top folder ${top}/, such as ${outside}")
  endif()
  # Byte for byte what git archive gives, without the compression.
  run(commit "${GIT}" -C "${SOURCE_DIR}" rev-parse --verify HEAD^{commit})
  string(STRIP "${commit}" commit)
  run(ignored "${GIT}" -C "${SOURCE_DIR}" -c tar.umask=0022 archive --format=tar "--prefix=${top}/"
      "--output=${WORK_DIR}/expected.tar" ${commit})
  execute_process(COMMAND "${GZIP}" -dc "${PACKAGE}" OUTPUT_FILE "${WORK_DIR}/actual.tar"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    fail("gzip -dc ${PACKAGE} failed (${status}): ${errors}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/actual.tar"
    "${WORK_DIR}/expected.tar" RESULT_VARIABLE differs)
  if(differs)
    archive_files(expected "${WORK_DIR}/expected.tar")
    archive_files(actual "${WORK_DIR}/actual.tar")
    set(changed "")
    foreach(file IN LISTS expected)
      if(file IN_LIST actual)
        # Both unpacked below, to name the files whose bytes differ.
        list(APPEND changed "${file}")
      endif()
    endforeach()
    unpack("${WORK_DIR}/expected.tar" "${WORK_DIR}/expected")
    unpack("${WORK_DIR}/actual.tar" "${WORK_DIR}/actual")
    set(different "")
    foreach(file IN LISTS changed)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/actual/${file}"
        "${WORK_DIR}/expected/${file}" RESULT_VARIABLE file_differs)
      if(file_differs)
        list(APPEND different "${file}")
      endif()
    endforeach()
    list(JOIN different "\n  " different)
    set(what "")
    if(different)
      set(what "\nfiles whose contents differ:\n  ${different}")
    endif()
    expect_same("${name} against git archive of HEAD (${commit})" "${actual}" "${expected}")
    fail("${name} is not git archive of HEAD (${commit}) under ${top}/: the same files, but "
         "not the same archive${what}")
  endif()
  # PACKAGING.md's command, as it gives it, makes these very bytes.
  if(PACKAGING)
    file(READ "${PACKAGING}" text)
    if(NOT text MATCHES "\\| exactly `git ([^`]+)`")
      fail("${PACKAGING} no longer gives the source archive's command as \"exactly `git ...`\"")
    endif()
    string(REPLACE "stack-demo-VERSION" "${top}" command "${CMAKE_MATCH_1}")
    separate_arguments(command UNIX_COMMAND "${command}")
    execute_process(COMMAND "${GIT}" ${command} WORKING_DIRECTORY "${SOURCE_DIR}"
      OUTPUT_FILE "${WORK_DIR}/as-documented.tar.gz" RESULT_VARIABLE status
      ERROR_VARIABLE errors)
    file(SHA256 "${WORK_DIR}/as-documented.tar.gz" documented)
    file(SHA256 "${PACKAGE}" made)
    if(NOT status EQUAL 0 OR NOT documented STREQUAL made)
      string(REPLACE ";" " " command "${command}")
      fail("${PACKAGING} says the source archive is exactly git ${command}, which gives "
        "sha256 ${documented} (status ${status}${errors}), but ${name} is ${made}")
    endif()
  endif()
  # The usual modes, the programs being the files git marks executable.
  run(tree_listing "${GIT}" -C "${SOURCE_DIR}" ls-tree -r ${commit})
  lines(tree_entries "${tree_listing}")
  set(programs "")
  foreach(entry IN LISTS tree_entries)
    if(entry MATCHES "^100755 blob [0-9a-f]+\t(.+)$")
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" path "${top}/${CMAKE_MATCH_1}")
      list(APPEND programs "${path}")
    endif()
  endforeach()
  list(JOIN programs "|" program_regex)
  # In git archive's own order, not in name order (a folder sorts as if its
  # name ended in "/": "check.cmake" before "check/"); byte for byte git's.
  expect_archive_modes("^(${program_regex})$")
  expect_same_again("${CMAKE_COMMAND}" -E tar tvf)
  if(NOT NATIVE)
    message(STATUS "Not checked: the build from ${name} needs a native build")
    return()
  endif()
  unpack("${PACKAGE}" "${WORK_DIR}/unpacked")
  # Named after the version configured, it must hold that version: a bump
  # left uncommitted would give the new name to the old sources.
  file(READ "${WORK_DIR}/unpacked/${top}/CMakeLists.txt" lists)
  string(REGEX MATCH "project\\([^)]*VERSION ([0-9][0-9.]*)" ignored "${lists}")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    fail("${name} holds the sources of version \"${CMAKE_MATCH_1}\", not ${VERSION}: it is "
         "HEAD, and the version in CMakeLists.txt is not committed. Commit it.")
  endif()
  set(build "${WORK_DIR}/build")
  run(ignored "${CMAKE_COMMAND}" -S "${WORK_DIR}/unpacked/${top}" -B "${build}" -G "${GENERATOR}"
      -DBUILD_TESTING=OFF)
  run(ignored "${CMAKE_COMMAND}" --build "${build}")
  expect_report("${build}/stack-demo")

elseif(KIND STREQUAL "absolute_dirs")
  # ---- An absolute install folder: a clear error, never an empty package ----
  # As Nix passes them; the folder lies in WORK_DIR, which must stay empty.
  set(build "${WORK_DIR}/build")
  set(absolute "${WORK_DIR}/absolute/share/doc/stack-demo")
  run(ignored "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
      -DBUILD_TESTING=OFF -DSTACK_DEMO_STATIC=ON "-DCMAKE_INSTALL_DOCDIR=${absolute}")
  run(ignored "${CMAKE_COMMAND}" --build "${build}")
  execute_process(COMMAND "${CPACK}" WORKING_DIRECTORY "${build}" RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(GLOB packages "${build}/packages/*.*")
  if(status EQUAL 0 OR packages)
    fail("cpack with CMAKE_INSTALL_DOCDIR=${absolute}: status ${status}, packages "
         "\"${packages}\"; expected a failure and no package:\n${output}${errors}")
  endif()
  if(NOT errors MATCHES "ABSOLUTE path INSTALL DESTINATION forbidden")
    fail("cpack with an absolute CMAKE_INSTALL_DOCDIR failed without saying why:\n"
         "${output}${errors}")
  endif()
  if(EXISTS "${WORK_DIR}/absolute")
    fail("cpack installed files outside its staging folder, into ${WORK_DIR}/absolute")
  endif()

elseif(KIND STREQUAL "man")
  # ---- The manual page, as configured ----
  expect_man_version("${PAGE}")
  if(MANDOC)
    execute_process(COMMAND "${MANDOC}" -T lint -W warning "${PAGE}"
      RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT findings STREQUAL "" OR NOT errors STREQUAL "")
      fail("mandoc -T lint -W warning (status ${status}):\n${findings}${errors}")
    endif()
  else()
    message(STATUS "Not checked: mandoc is not installed")
  endif()
  if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
      RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT findings STREQUAL "" OR NOT errors STREQUAL "")
      fail("groff -man -ww -z (status ${status}):\n${findings}${errors}")
    endif()
  else()
    message(STATUS "Not checked: groff is not installed")
  endif()

else()
  fail("Unknown KIND ${KIND}: tgz, zip, deb, source, absolute_dirs or man")
endif()
