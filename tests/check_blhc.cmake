# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A Debian package's build of the project, with no option of the project's
# own, passes blhc, the traced program of the lesson page included, and
# gets a Depends from dpkg-shlibdeps that covers every glibc version its
# program needs:
#
#   cmake -DSOURCE_DIR=dir -DGENERATOR=Ninja -DARCHITECTURE=amd64 -DBLHC=blhc
#         -DDPKG_BUILDFLAGS=dpkg-buildflags -DDPKG_SHLIBDEPS=dpkg-shlibdeps
#         -DDPKG=dpkg -DREADELF=readelf -DWORK_DIR=dir -P check_blhc.cmake
#
# The build is debhelper's: dpkg-buildflags' CXXFLAGS with its CPPFLAGS
# (which CMake does not read), its LDFLAGS, the build type None, and every
# command line in the log; then installed into a staging folder under /usr
# (dh_auto_install) and its Depends worked out by dpkg-shlibdeps
# (dh_shlibdeps), with nothing raised by hand as the project's .deb raises it.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/libc6_floor.cmake")
# Every tool's output read as the C locale writes it, whatever the builder's.
set(ENV{LC_ALL} C)

foreach(setting SOURCE_DIR GENERATOR ARCHITECTURE BLHC DPKG_BUILDFLAGS DPKG_SHLIBDEPS DPKG READELF
                WORK_DIR)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "check_blhc.cmake needs -D${setting}=...")
  endif()
endforeach()
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND "${DPKG_BUILDFLAGS}" --get ${flags}
    OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "CXXFLAGS=${CXXFLAGS} ${CPPFLAGS}" "LDFLAGS=${LDFLAGS}"
    "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE configured ERROR_VARIABLE configured)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${configured}")
endif()
# VERBOSE, as make VERBOSE=1 sets it, whatever the generator: the lesson
# pages' driver prints its compiler lines only then.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env VERBOSE=1 "${CMAKE_COMMAND}" --build "${build}" --verbose
  RESULT_VARIABLE status OUTPUT_VARIABLE built ERROR_VARIABLE built)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${built}")
endif()
# blhc finds the architecture where dpkg-buildpackage names it.
set(log "${WORK_DIR}/build.log")
file(WRITE "${log}" "dpkg-buildpackage: info: host architecture ${ARCHITECTURE}\n"
  "${configured}${built}")
# Where configure made the lesson page, its program's line is in the log.
if(configured MATCHES "Lesson page: made" AND NOT built MATCHES "-o [^\n]*stack-demo-traced")
  message(FATAL_ERROR "${log} has no compiler line of the lesson page's program")
endif()
execute_process(COMMAND "${BLHC}" "--arch=${ARCHITECTURE}" "${log}"
  RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE findings)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "blhc finds, in ${log} (status ${status}):\n${findings}")
endif()

# ---- Its Depends, as dh_shlibdeps works it out ----
set(root "${WORK_DIR}/root")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${root}"
    "${CMAKE_COMMAND}" --install "${build}"
  RESULT_VARIABLE status OUTPUT_VARIABLE installed ERROR_VARIABLE installed)
set(program "${root}/usr/bin/stack-demo")
if(NOT status EQUAL 0 OR NOT EXISTS "${program}")
  message(FATAL_ERROR "cmake --install with DESTDIR=${root} failed (${status}):\n${installed}")
endif()
# dpkg-shlibdeps reads the package's name from a debian/control of its own.
file(WRITE "${WORK_DIR}/debian/control"
  "Source: stack-demo\n\nPackage: stack-demo\nArchitecture: any\n")
execute_process(COMMAND "${DPKG_SHLIBDEPS}" -O "-e${program}" WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE substvars ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps ${program} failed (${status}):\n${substvars}${errors}")
endif()
file(SIZE "${program}" size)
message(STATUS "The build debhelper makes: ${size} bytes of program, not stripped")
expect_libc6_floor("The build debhelper makes" "${program}" "${CMAKE_MATCH_1}" "${READELF}"
  "${DPKG}")
