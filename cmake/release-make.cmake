# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Cuts a release: every release artifact, made and checked by its package
# preset, in one folder with their SHA256SUMS:
#
#   cmake -DSOURCE_DIR=dir -DVERSION=x.y.z -DPACKAGE=stack-demo
#         -DMAINTAINER="Name <address>" -DOUT=dir [-DGIT=git] -P release-make.cmake
#
# The release target of any build runs it. It first refuses what
# cmake/release-check.cmake refuses, then runs the workflow presets that
# make the packages (each in its own build folder, build/PRESET, so that
# what they built already is reused), each logged in OUT.logs/PRESET.log,
# and gathers their VERSION's packages into OUT.
cmake_minimum_required(VERSION 3.25...4.3)
include("${CMAKE_CURRENT_LIST_DIR}/release-check.cmake")
if(NOT OUT)
  message(FATAL_ERROR "release-make.cmake needs -DOUT=...")
endif()
find_program(SHA256SUM sha256sum)
if(NOT SHA256SUM)
  message(FATAL_ERROR "A release needs sha256sum (on Debian: apt-get install coreutils)")
endif()

# The presets' builds have their own jobs, not those of the build that runs
# this script.
foreach(variable MAKEFLAGS MFLAGS MAKELEVEL)
  unset(ENV{${variable}})
endforeach()

# The package presets, as CMakePresets.json names them; the first makes the
# .deb and the source archive.
set(presets package static-package aarch64-package mingw-package)
file(REMOVE_RECURSE "${OUT}" "${OUT}.logs")
file(MAKE_DIRECTORY "${OUT}" "${OUT}.logs")
foreach(preset IN LISTS presets)
  string(TIMESTAMP started "%s")
  set(log "${OUT}.logs/${preset}.log")
  execute_process(COMMAND "${CMAKE_COMMAND}" --workflow --preset "${preset}"
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_FILE "${log}" ERROR_FILE "${log}"
    RESULT_VARIABLE status)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  if(NOT status EQUAL 0)
    file(READ "${log}" text)
    string(LENGTH "${text}" length)
    if(length GREATER 6000)
      math(EXPR from "${length} - 6000")
      string(SUBSTRING "${text}" ${from} -1 text)
    endif()
    message(FATAL_ERROR "No release of ${VERSION}: cmake --workflow --preset ${preset} failed "
      "(${status}) after ${seconds} s; the end of ${log}:\n${text}")
  endif()
  message(STATUS "release: ${preset} made and checked its packages in ${seconds} s")
  # Its packages of this version: the presets' binaryDir is build/PRESET.
  file(GLOB packages LIST_DIRECTORIES false "${SOURCE_DIR}/build/${preset}/packages/*${VERSION}*")
  if(NOT packages)
    message(FATAL_ERROR "No release of ${VERSION}: the ${preset} preset made no package of it "
      "in ${SOURCE_DIR}/build/${preset}/packages")
  endif()
  file(COPY ${packages} DESTINATION "${OUT}")
endforeach()

# The sums, as sha256sum -c reads them, and read back.
file(GLOB names RELATIVE "${OUT}" "${OUT}/*")
list(SORT names)
execute_process(COMMAND "${SHA256SUM}" -- ${names} WORKING_DIRECTORY "${OUT}"
  OUTPUT_FILE "${OUT}/SHA256SUMS" RESULT_VARIABLE status)
execute_process(COMMAND "${SHA256SUM}" -c --quiet SHA256SUMS WORKING_DIRECTORY "${OUT}"
  RESULT_VARIABLE checked)
if(NOT status EQUAL 0 OR NOT checked EQUAL 0)
  message(FATAL_ERROR "sha256sum cannot sum the release in ${OUT}")
endif()
list(JOIN names "\n  " listed)
message(STATUS "The release of ${VERSION}, in ${OUT}:\n  ${listed}\n  SHA256SUMS")
