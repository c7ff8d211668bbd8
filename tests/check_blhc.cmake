# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A Debian package's build of the project passes blhc, the traced program of
# the lesson page included:
#
#   cmake -DSOURCE_DIR=dir -DGENERATOR=Ninja -DARCHITECTURE=amd64 -DBLHC=blhc
#         -DDPKG_BUILDFLAGS=dpkg-buildflags -DWORK_DIR=dir -P check_blhc.cmake
#
# The build is debhelper's: dpkg-buildflags' CXXFLAGS with its CPPFLAGS
# (which CMake does not read), its LDFLAGS, the build type None, and every
# command line in the log.
cmake_minimum_required(VERSION 3.25...4.3)

foreach(setting SOURCE_DIR GENERATOR ARCHITECTURE BLHC DPKG_BUILDFLAGS WORK_DIR)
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
