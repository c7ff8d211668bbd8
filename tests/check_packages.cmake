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
# a table (UMASKS), with cpack in BUILD_DIR (CPACK) or with the source
# archive's script (SOURCE_ARCHIVE): each must be the same bytes.
# tgz (static) and deb, native: their program's size is PACKAGING.md's.
# A check whose tool is missing says "Not checked:" and is left out.

cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

if(FACTS_UNREADABLE)
  fail("the manual page and the package's description say \"(unknown)\" for main.cpp's "
    "pushes and pops: ${FACTS_UNREADABLE}")
endif()

# run(OUT_VAR command...): the command's standard output; it must succeed.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    fail("${ARGN}\nfailed (${status}):\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# expected_mode(OUT_VAR PATH MODE PROGRAM_REGEX): the mode a package gives
# PATH, whatever the builder's umask: folders (a trailing "/" or a mode of
# d...) and programs (PATH matches PROGRAM_REGEX) rwxr-xr-x, the rest rw-r--r--.
function(expected_mode out path mode program_regex)
  if(path MATCHES "/$" OR mode MATCHES "^d")
    set(${out} drwxr-xr-x PARENT_SCOPE)
  elseif(path MATCHES "${program_regex}")
    set(${out} -rwxr-xr-x PARENT_SCOPE)
  else()
    set(${out} -rw-r--r-- PARENT_SCOPE)
  endif()
endfunction()

# lines(OUT_VAR TEXT): TEXT's non-empty lines as a list.
function(lines out text)
  string(REPLACE "\n" ";" list "${text}")
  list(REMOVE_ITEM list "")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# expect_name_order(WHAT PATHS): the entries in name order, a folder's
# entries after it, as GNU tar --sort=name writes them, never the order a
# file system lists a folder in.
function(expect_name_order what paths)
  list(TRANSFORM paths REPLACE "/" "\t" OUTPUT_VARIABLE keys)
  set(sorted ${keys})
  list(SORT sorted)
  if(NOT keys STREQUAL sorted)
    list(TRANSFORM sorted REPLACE "\t" "/")
    list(JOIN paths "\n  " paths)
    list(JOIN sorted "\n  " sorted)
    fail("${what}: entries not in name order:\n  ${paths}\nexpected\n  ${sorted}")
  endif()
endfunction()

# expect_same(WHAT ACTUAL_LIST EXPECTED_LIST...): the same items, in any order.
function(expect_same what actual)
  set(expected ${ARGN})
  set(missing ${expected})
  set(extra ${actual})
  if(actual)
    list(REMOVE_ITEM missing ${actual})
  endif()
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  if(missing OR extra)
    list(JOIN missing "\n  " missing)
    list(JOIN extra "\n  " extra)
    fail("${what}: missing\n  ${missing}\nunexpected\n  ${extra}")
  endif()
endfunction()

# archive_files(OUT_VAR ARCHIVE): the regular files in a tar or zip archive.
function(archive_files out archive)
  run(listing "${CMAKE_COMMAND}" -E tar tf "${archive}")
  lines(entries "${listing}")
  list(FILTER entries EXCLUDE REGEX "/$")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# unpack(ARCHIVE DIR): DIR holds the archive's contents and nothing else.
function(unpack archive dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("Cannot unpack ${archive}")
  endif()
endfunction()

# expect_report(PROGRAM): the program writes the report to a file, byte for
# byte, says nothing on standard error and exits with status 0.
function(expect_report program)
  set(runner "")
  if(NOT NATIVE AND RUNNER)
    set(runner "${RUNNER}")
  elseif(NOT NATIVE)
    message(STATUS "Not checked: ${program} is not run: it is built for another system")
    return()
  endif()
  set(output "${WORK_DIR}/stdout.txt")
  execute_process(COMMAND ${runner} "${program}" OUTPUT_FILE "${output}" ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
    fail("${program}: status ${status} (expected 0), standard error:\n${errors}")
  endif()
  compare_bytes(difference "${REPORT}" "${output}")
  if(difference)
    # Not through fail(), whose list of pieces would drop a ; in the text shown.
    message(FATAL_ERROR "${program} does not write the report in ${REPORT}:\n${difference}")
  endif()
endfunction()

# expect_stripped_elf(PROGRAM): no symbol table, no debugging sections.
function(expect_stripped_elf program)
  if(NOT READELF)
    message(STATUS "Not checked: no readelf to check that ${program} is stripped")
    return()
  endif()
  run(sections "${READELF}" -S -W "${program}")
  if(sections MATCHES "\\.symtab|\\.debug_")
    fail("${program} is not stripped:\n${sections}")
  endif()
endfunction()

# expect_no_library(PROGRAM): a static program, which loads no library at all.
function(expect_no_library program)
  if(NOT READELF)
    fail("No readelf (CMAKE_READELF) to check that ${program} needs no library")
  endif()
  run(headers "${READELF}" --program-headers --dynamic --wide "${program}")
  if(headers MATCHES "Requesting program interpreter: ([^]]+)")
    fail("${program} is linked ${LINKAGE}, yet it needs the loader ${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCHALL "\(NEEDED\)[^
]*" needed "${headers}")
  if(needed)
    list(JOIN needed "
  " needed)
    fail("${program} is linked ${LINKAGE}, yet it needs libraries:
  ${needed}")
  endif()
endfunction()

# expect_gzip_9n(FILE): gzip -9n: no name, no time stamp, best compression.
function(expect_gzip_9n file)
  file(READ "${file}" header LIMIT 10 HEX)
  # ID1 ID2 CM, FLG (no name), MTIME 0, XFL 2 (best compression).
  if(NOT header MATCHES "^1f8b08000000000002")
    fail("${file} is not compressed with gzip -9n (header ${header})")
  endif()
endfunction()

# expect_man_version(PAGE): the page's title line names this version.
function(expect_man_version page)
  file(STRINGS "${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "^\\.TH STACK-DEMO 1 [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] \"stack-demo ${VERSION}\"")
    fail("${page}: title line \"${title}\" lacks the release date or version ${VERSION}")
  endif()
endfunction()

# The lesson pages, where configure made them (LESSON_PAGE): every page of
# the build's manifest (lesson/pages.json: lesson.html and one for each of
# the README's changes that compiles), but a page of a program whose
# behaviour is undefined, which the build leaves out where that program
# crashes: that one where the build made it.
set(lesson_page "")
if(LESSON_PAGE)
  file(READ "${BUILD_DIR}/lesson/pages.json" manifest)
  string(JSON count LENGTH "${manifest}" pages)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON change_page GET "${manifest}" pages ${index} name)
    string(JSON undefined GET "${manifest}" pages ${index} undefined)
    if(NOT undefined OR EXISTS "${BUILD_DIR}/lesson/${change_page}.html")
      list(APPEND lesson_page "${change_page}.html")
    endif()
  endforeach()
endif()

# expect_archive_modes(PROGRAM_REGEX): every entry of the archive PACKAGE
# has the mode that expected_mode gives it.
function(expect_archive_modes program_regex)
  run(listing "${CMAKE_COMMAND}" -E tar tvf "${PACKAGE}")
  lines(entries "${listing}")
  set(paths "")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^([-dlrwxsStT]+) .* ([^ ]+)$")
      fail("${name}: cannot read \"${entry}\"")
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    list(APPEND paths "${path}")
    expected_mode(expected_mode "${path}" "${mode}" "${program_regex}")
    if(NOT mode STREQUAL expected_mode)
      fail("${name}: ${path} is ${mode}, expected ${expected_mode}")
    endif()
  endforeach()
  expect_name_order("${name}" "${paths}")
endfunction()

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

# expect_same_under_umasks(LIST_COMMAND...): the package made again under
# each umask of UMASKS is byte for byte PACKAGE (expect_same_package).
set(UMASKS 002 022 027 077)
function(expect_same_under_umasks)
  foreach(umask IN LISTS UMASKS)
    set(dir "${WORK_DIR}/umask-${umask}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    set(under_umask sh -c "umask \"$0\" && exec \"$@\"" "${umask}")
    if(KIND STREQUAL "source")
      run(ignored ${under_umask} "${CMAKE_COMMAND}" "-DGIT=${GIT}" "-DSOURCE_DIR=${SOURCE_DIR}"
        "-DPREFIX=${top}/" "-DARCHIVE=${dir}/${name}" -P "${SOURCE_ARCHIVE}")
    else()
      execute_process(COMMAND ${under_umask} "${CPACK}" -B "${dir}"
        WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
      if(NOT status EQUAL 0)
        fail("cpack under umask ${umask} failed (${status}):\n${output}")
      endif()
    endif()
    if(NOT EXISTS "${dir}/${name}")
      fail("Under umask ${umask}, no ${name} in ${dir}")
    endif()
    expect_same_package("${dir}/${name}" "under umask ${umask}" ${ARGN})
  endforeach()
endfunction()

# expect_packaging_size(PROGRAM INDEX): PACKAGING.md's "(1.4 MB against
# 0.5 MB stripped)" gives the size of PROGRAM, rounded to 0.1 MB, as its
# INDEX-th figure (1: the static program, 2: the default build's).
function(expect_packaging_size program index)
  if(NOT PACKAGING OR NOT NATIVE)
    return()
  endif()
  file(READ "${PACKAGING}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  if(NOT text MATCHES "\\(([0-9]+\\.[0-9]) MB against ([0-9]+\\.[0-9]) MB stripped\\)")
    fail("${PACKAGING} no longer says \"(X MB against Y MB stripped)\"")
  endif()
  set(stated "${CMAKE_MATCH_${index}}")
  file(SIZE "${program}" size)
  math(EXPR tenths "(${size} + 50000) / 100000")
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  if(NOT stated STREQUAL "${whole}.${tenth}")
    fail("${PACKAGING} says ${stated} MB for ${program}, which has ${size} bytes "
      "(${whole}.${tenth} MB)")
  endif()
endfunction()

# expect_packaging_kernel(PROGRAM): the oldest Linux that PROGRAM's ELF note
# names is PACKAGING.md's "Linux X or later (Y on aarch64)" for its machine.
function(expect_packaging_kernel program)
  if(NOT PACKAGING)
    return()
  endif()
  if(NOT READELF)
    message(STATUS "Not checked: no readelf to read the oldest Linux that ${program} runs on")
    return()
  endif()
  file(READ "${PACKAGING}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  # Each time it says so, the same.
  string(REGEX MATCHALL "runs on any Linux[^,|]*[^,| ]" sayings "${text}")
  list(REMOVE_DUPLICATES sayings)
  list(LENGTH sayings count)
  if(NOT count EQUAL 1 OR NOT sayings MATCHES
     "^runs on any Linux ([0-9]+\\.[0-9]+) or later \\(([0-9]+\\.[0-9]+) on aarch64\\)$")
    list(JOIN sayings "\", \"" shown)
    fail("${PACKAGING} does not say the same \"runs on any Linux X or later (Y on aarch64)\" "
         "each time: \"${shown}\"")
  endif()
  set(stated "${CMAKE_MATCH_1}")
  set(stated_aarch64 "${CMAKE_MATCH_2}")
  run(headers "${READELF}" --file-header --notes --wide "${program}")
  if(NOT headers MATCHES "OS: Linux, ABI: ([0-9]+\\.[0-9]+)\\.[0-9]+")
    fail("${program} has no note naming the oldest Linux it runs on:\n${headers}")
  endif()
  set(floor "${CMAKE_MATCH_1}")
  if(headers MATCHES "Machine: +AArch64")
    set(stated "${stated_aarch64}")
  endif()
  if(NOT floor STREQUAL stated)
    fail("${PACKAGING} says that ${program} runs on Linux ${stated} or later, "
         "and its note says ${floor}")
  endif()
endfunction()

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
  expect_archive_modes("^${program_regex}$")
  unpack("${PACKAGE}" "${WORK_DIR}/unpacked")
  set(tree "${WORK_DIR}/unpacked/${top}")
  expect_stripped_elf("${tree}/${BINDIR}/stack-demo")
  if(LINKAGE MATCHES "^static")
    expect_no_library("${tree}/${BINDIR}/stack-demo")
  endif()
  expect_man_version("${tree}/${MANDIR}/man1/stack-demo.1")
  expect_report("${tree}/${BINDIR}/stack-demo")
  if(LINKAGE MATCHES "^static")
    expect_packaging_size("${tree}/${BINDIR}/stack-demo" 1)
    expect_packaging_kernel("${tree}/${BINDIR}/stack-demo")
  endif()
  expect_same_under_umasks("${CMAKE_COMMAND}" -E tar tvf)

elseif(KIND STREQUAL "zip")
  # ---- The Windows archive: program and documents side by side ----
  archive_files(files "${PACKAGE}")
  expect_same("${name}" "${files}"
    "${top}/stack-demo.exe;${top}/README.md;${top}/OUTPUT.md;${top}/LICENSE;${top}/CHANGELOG.md"
    "${top}/examples/main.cpp")
  expect_archive_modes("^${top}/stack-demo\\.exe$")
  unpack("${PACKAGE}" "${WORK_DIR}/unpacked")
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
  expect_same_under_umasks("${CMAKE_COMMAND}" -E tar tvf)

elseif(KIND STREQUAL "deb")
  # ---- The Debian package ----
  if(NOT DPKG_DEB)
    message(STATUS "Not checked: no dpkg-deb to read ${name}")
    return()
  endif()
  # Its members as dpkg-deb would write them, whatever the builder's umask.
  if(NOT AR)
    fail("No ar (CMAKE_AR) to read ${name}'s members")
  endif()
  run(listing "${AR}" tv "${PACKAGE}")
  lines(entries "${listing}")
  set(members "")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^([-rwxsStT]+) ([0-9]+/[0-9]+) .* ([^ ]+)$")
      fail("ar tv ${name}: cannot read \"${entry}\"")
    endif()
    list(APPEND members "${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_1 STREQUAL "rw-r--r--" OR NOT CMAKE_MATCH_2 STREQUAL "0/0")
      fail("${name}: member ${CMAKE_MATCH_3} is ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}, expected "
           "rw-r--r-- 0/0")
    endif()
  endforeach()
  if(NOT members MATCHES "^debian-binary;control\\.tar\\.[a-z]+;data\\.tar\\.[a-z]+$")
    fail("${name}: members ${members}, expected debian-binary, control.tar.*, data.tar.*")
  endif()

  # Files where Debian policy puts them, owned by root, with the usual modes.
  # Installed-Size as dpkg-gencontrol counts it (deb-substvars(5)), from the
  # entries, not from the build folder: each file's size in KiB rounded up,
  # file by file, and 1 KiB for anything else.
  run(listing "${DPKG_DEB}" --contents "${PACKAGE}")
  lines(entries "${listing}")
  set(paths "")
  set(installed_size 0)
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^([-dlrwxsStT]+) ([^ ]+) +([0-9]+) [0-9-]+ [0-9:]+ (.+)$")
      fail("dpkg-deb --contents: cannot read \"${entry}\"")
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    set(size "${CMAKE_MATCH_3}")
    set(path "${CMAKE_MATCH_4}")
    if(mode MATCHES "^-")
      math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
    else()
      math(EXPR installed_size "${installed_size} + 1")
    endif()
    list(APPEND paths "${path}")
    expected_mode(expected_mode "${path}" "${mode}" "^\\./usr/bin/")
    if(NOT mode STREQUAL expected_mode OR NOT owner STREQUAL "root/root")
      fail("${path}: ${mode} ${owner}, expected ${expected_mode} root/root")
    endif()
  endforeach()
  expect_name_order("${name}" "${paths}")
  set(doc ./usr/share/doc/stack-demo)
  list(TRANSFORM lesson_page PREPEND "${doc}/" OUTPUT_VARIABLE page)
  expect_same("${name}" "${paths}"
    "./usr/;./usr/bin/;./usr/bin/stack-demo;./usr/share/;./usr/share/doc/;${doc}/"
    "${doc}/README.md;${doc}/OUTPUT.md;${doc}/changelog.gz;${doc}/copyright;${doc}/examples/;${doc}/examples/main.cpp"
    "./usr/share/man/;./usr/share/man/man1/;./usr/share/man/man1/stack-demo.1.gz" ${page})

  # Control fields.
  foreach(field Package Version Architecture Maintainer Section Priority Depends Description
                Installed-Size)
    run(value "${DPKG_DEB}" --field "${PACKAGE}" ${field})
    string(STRIP "${value}" value)
    set(field_${field} "${value}")
  endforeach()
  foreach(check IN ITEMS "Package=^stack-demo$" "Version=^${VERSION}$"
                         "Architecture=^${ARCHITECTURE}$" "Maintainer=^[^<>]+ <[^@<> ]+@[^@<> ]+>$"
                         "Section=^[a-z]" "Priority=^optional$" "Depends=(^|, )libc6 \\(>= "
                         "Description=^[^\n]+\n [^\n]+" "Installed-Size=^${installed_size}$")
    string(REGEX MATCH "^[^=]+" field "${check}")
    string(REGEX REPLACE "^[^=]+=" "" regex "${check}")
    if(NOT field_${field} MATCHES "${regex}")
      fail("${name}: field ${field} is \"${field_${field}}\", expected to match ${regex}")
    endif()
  endforeach()
  # Debian's synopsis style: no leading article.
  if(field_Description MATCHES "^(A|An|The) ")
    fail("${name}: the synopsis starts with an article: ${field_Description}")
  endif()

  # md5sums lists every file, with its sum.
  file(MAKE_DIRECTORY "${WORK_DIR}/control" "${WORK_DIR}/root")
  run(ignored "${DPKG_DEB}" --control "${PACKAGE}" "${WORK_DIR}/control")
  run(ignored "${DPKG_DEB}" --extract "${PACKAGE}" "${WORK_DIR}/root")
  file(STRINGS "${WORK_DIR}/control/md5sums" sums)
  set(listed "")
  foreach(line IN LISTS sums)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      fail("md5sums: cannot read \"${line}\"")
    endif()
    set(sum "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    list(APPEND listed "./${file}")
    file(MD5 "${WORK_DIR}/root/${file}" actual)
    if(NOT actual STREQUAL sum)
      fail("md5sums: ${file} has sum ${actual}, listed ${sum}")
    endif()
  endforeach()
  set(files ${paths})
  list(FILTER files EXCLUDE REGEX "/$")
  expect_same("md5sums" "${listed}" "${files}")

  set(root "${WORK_DIR}/root")
  expect_gzip_9n("${root}/usr/share/doc/stack-demo/changelog.gz")
  expect_gzip_9n("${root}/usr/share/man/man1/stack-demo.1.gz")
  file(STRINGS "${root}/usr/share/doc/stack-demo/copyright" format LIMIT_COUNT 1)
  if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    fail("copyright is not in Debian's machine-readable format: ${format}")
  endif()
  expect_stripped_elf("${root}/usr/bin/stack-demo")
  expect_report("${root}/usr/bin/stack-demo")
  expect_packaging_size("${root}/usr/bin/stack-demo" 2)

  # apt must not install it where its C library lacks a version it needs.
  # Dated by a rule of this test's own, not the packaging's (libc6's symbols
  # file): GLIBC_2.x comes with glibc 2.x, and GLIBC_ABI_DT_RELR, packed
  # relative relocations, with glibc 2.36.
  if(NOT READELF)
    fail("No readelf (CMAKE_READELF) to read the glibc versions that ${name} needs")
  endif()
  get_filename_component(dpkg_dir "${DPKG_DEB}" DIRECTORY)
  find_program(DPKG dpkg HINTS "${dpkg_dir}")
  if(NOT DPKG)
    fail("No dpkg beside ${DPKG_DEB} to compare ${name}'s libc6 floor")
  endif()
  set(program "${root}/usr/bin/stack-demo")
  run(info "${READELF}" -V -W "${program}")
  string(REGEX MATCHALL "Name: GLIBC_[^ \n]+" needed "${info}")
  list(TRANSFORM needed REPLACE "^Name: " "")
  set(floor "")
  foreach(version IN LISTS needed)
    if(version STREQUAL "GLIBC_ABI_DT_RELR")
      set(release 2.36)
    elseif(version MATCHES "^GLIBC_([0-9]+(\\.[0-9]+)*)$")
      set(release "${CMAKE_MATCH_1}")
    else()
      fail("${program} needs ${version}, which this test cannot date")
    endif()
    if(release VERSION_GREATER floor)
      set(floor "${release}")
    endif()
  endforeach()
  if(floor STREQUAL "")
    fail("readelf -V finds no glibc version that ${program} needs:\n${info}")
  endif()
  if(NOT field_Depends MATCHES "(^|, )libc6 \\(>= ([^)]+)\\)")
    fail("${name}: the program needs glibc ${floor}, but Depends names no libc6 floor: "
         "${field_Depends}")
  endif()
  set(depends_floor "${CMAKE_MATCH_2}")
  execute_process(COMMAND "${DPKG}" --compare-versions "${depends_floor}" ge "${floor}"
    RESULT_VARIABLE below)
  if(NOT below EQUAL 0)
    list(JOIN needed ", " needed)
    fail("${name}: Depends has libc6 (>= ${depends_floor}), but the program needs glibc "
         "${floor} (readelf -V: ${needed})")
  endif()

  if(LINTIAN)
    execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${PACKAGE}"
      RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE errors)
    message(STATUS "lintian ${name}:\n${findings}")
    if(NOT status EQUAL 0 OR findings MATCHES "(^|\n)[EW]: ")
      fail("lintian (status ${status}) finds errors or warnings in ${name}:\n${findings}${errors}")
    endif()
  else()
    message(STATUS "Not checked: lintian is not installed")
  endif()
  expect_same_under_umasks("${DPKG_DEB}" --contents)
  # Configured as this build (SAME_BUILD) in another, longer folder, built
  # and packed there: the same bytes, lesson page and all. The folder is a
  # tmpfs where one can be mounted (as root), so that the build folder's
  # file system is another too; where it cannot, that part is said to be
  # left out.
  if(NATIVE AND DEFINED SAME_BUILD)
    set(folder "${WORK_DIR}/another-build-folder")
    find_program(MOUNT mount)
    find_program(UMOUNT umount)
    # A tmpfs left by a run that stopped half-way.
    if(UMOUNT AND IS_DIRECTORY "${folder}")
      execute_process(COMMAND "${UMOUNT}" "${folder}" OUTPUT_QUIET ERROR_QUIET)
    endif()
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    set(where "from another build folder")
    set(mounted OFF)
    if(MOUNT AND UMOUNT)
      execute_process(COMMAND "${MOUNT}" -t tmpfs -o size=1g,mode=0755 tmpfs "${folder}"
        RESULT_VARIABLE status OUTPUT_VARIABLE errors ERROR_VARIABLE errors)
      if(status EQUAL 0)
        set(mounted ON)
        string(APPEND where " on tmpfs")
      else()
        string(STRIP "${errors}" errors)
        message(STATUS "Not checked: ${name} from a build folder on tmpfs: mount -t tmpfs "
          "failed (${status}): ${errors}")
      endif()
    else()
      message(STATUS "Not checked: ${name} from a build folder on tmpfs: no mount and umount")
    endif()
    set(other "${folder}/with-a-longer-name")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${other}" -G "${GENERATOR}"
      -DBUILD_TESTING=OFF ${SAME_BUILD} RESULT_VARIABLE status OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(status EQUAL 0)
      execute_process(COMMAND "${CMAKE_COMMAND}" --build "${other}" RESULT_VARIABLE status
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(status EQUAL 0)
      execute_process(COMMAND "${CPACK}" -B "${other}/again" WORKING_DIRECTORY "${other}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(status EQUAL 0)
      file(COPY_FILE "${other}/again/${name}" "${WORK_DIR}/again-${name}")
    endif()
    if(mounted)
      execute_process(COMMAND "${UMOUNT}" "${folder}" RESULT_VARIABLE unmounted
        ERROR_VARIABLE errors)
      if(NOT unmounted EQUAL 0)
        fail("umount ${folder} failed (${unmounted}): ${errors}")
      endif()
    endif()
    if(NOT status EQUAL 0)
      fail("The build ${where} failed (${status}):\n${output}")
    endif()
    expect_same_package("${WORK_DIR}/again-${name}" "${where}" "${DPKG_DEB}" --contents)
  endif()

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
  expect_archive_modes("^(${program_regex})$")
  expect_same_under_umasks("${CMAKE_COMMAND}" -E tar tvf)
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
