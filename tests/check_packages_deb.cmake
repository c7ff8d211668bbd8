# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The Debian package's checks, included by tests/check_packages.cmake for
# KIND deb, with its shared checks (tests/package_checks.cmake) and settings.
include("${CMAKE_CURRENT_LIST_DIR}/libc6_floor.cmake")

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
  "${doc}/README.md.gz;${doc}/OUTPUT.md.gz;${doc}/changelog.gz;${doc}/copyright;${doc}/examples/;${doc}/examples/main.cpp"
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
foreach(compressed IN ITEMS changelog README.md OUTPUT.md)
  expect_gzip_9n("${root}/usr/share/doc/stack-demo/${compressed}.gz")
endforeach()
expect_links_resolve("${root}/usr/share/doc/stack-demo")
expect_gzip_9n("${root}/usr/share/man/man1/stack-demo.1.gz")
file(STRINGS "${root}/usr/share/doc/stack-demo/copyright" format LIMIT_COUNT 1)
if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
  fail("copyright is not in Debian's machine-readable format: ${format}")
endif()
expect_stripped_elf("${root}/usr/bin/stack-demo")
expect_report("${root}/usr/bin/stack-demo")
expect_packaging_size("${root}/usr/bin/stack-demo" 2)

# apt must not install it where its C library lacks a version it needs.
if(NOT READELF)
  fail("No readelf (CMAKE_READELF) to read the glibc versions that ${name} needs")
endif()
get_filename_component(dpkg_dir "${DPKG_DEB}" DIRECTORY)
find_program(DPKG dpkg HINTS "${dpkg_dir}")
if(NOT DPKG)
  fail("No dpkg beside ${DPKG_DEB} to compare ${name}'s libc6 floor")
endif()
expect_libc6_floor("${name}" "${root}/usr/bin/stack-demo" "${field_Depends}" "${READELF}"
  "${DPKG}")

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
expect_same_again("${DPKG_DEB}" --contents)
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

