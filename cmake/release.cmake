# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The release: the release target cuts one (cmake/release-make.cmake), into
# the build folder's stack-demo-VERSION/. STACK_DEMO_RELEASE off (the
# default) makes it a dry run, which builds and checks every artifact as the
# real release does, into stack-demo-VERSION-dry-run/, and which passes
# between releases: an "## [Unreleased]" top entry in CHANGELOG.md is made
# the next release (its version from tools/changelog.py next, which names
# the folder and the artifacts), and below it VERSION tagged at an earlier
# commit is only noted. The release preset takes the option
# from the environment variable of the same name, so that CI runs the dry
# run and a maintainer cuts the release with STACK_DEMO_RELEASE=ON. With
# STACK_DEMO_CHECK_RELEASE (the release preset) the release.* tests check it,
# and check the refusals on small git checkouts of their own
# (tests/check_release.cmake).
#
# stack_demo_release(): called by cmake/packaging.cmake, which sets
# CPACK_PACKAGE_CONTACT.
include_guard(GLOBAL)

function(stack_demo_release)
  find_package(Git QUIET)
  option(STACK_DEMO_RELEASE "The release target cuts the real release, not a dry run" OFF)
  set(v "${PROJECT_VERSION}")
  set(name "${PROJECT_NAME}")
  # A dry run of an [Unreleased] top entry makes the next release, named
  # for the version tools/changelog.py gives it (cmake/release-check.cmake
  # gives it the same).
  if(NOT STACK_DEMO_RELEASE AND STACK_DEMO_PYTHON)
    execute_process(COMMAND "${STACK_DEMO_PYTHON}" -B "${PROJECT_SOURCE_DIR}/tools/changelog.py"
        next "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_VERSION}"
      OUTPUT_VARIABLE next RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      TIMEOUT 30)
    if(status EQUAL 0)
      set(v "${next}")
    endif()
  endif()
  set(out "${PROJECT_BINARY_DIR}/${name}-${v}")
  if(NOT STACK_DEMO_RELEASE)
    string(APPEND out "-dry-run")
  endif()
  # Each package preset and the files it makes, by their full names
  # (cmake/packaging.cmake names them); the .deb is named for dpkg's
  # architecture.
  find_program(STACK_DEMO_DPKG dpkg)
  mark_as_advanced(STACK_DEMO_DPKG)
  set(deb_arch "")
  if(STACK_DEMO_DPKG)
    execute_process(COMMAND "${STACK_DEMO_DPKG}" --print-architecture
      OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(artifacts
    "package:${name}-${v}.tar.gz,${name}_${v}_${deb_arch}.deb,${name}-${v}-lesson.zip"
    "static-package:${name}-${v}-Linux-x86_64.tar.gz"
    "aarch64-package:${name}-${v}-Linux-aarch64.tar.gz"
    "mingw-package:${name}-${v}-Windows-x86_64.zip")
  set(settings "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DVERSION=${PROJECT_VERSION}" "-DPACKAGE=${name}"
    "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" "-DGIT=${GIT_EXECUTABLE}"
    "-DREAL=${STACK_DEMO_RELEASE}")
  if(STACK_DEMO_TARGETS_REFUSED)
    # cmake/packaging.cmake said why.
  elseif(deb_arch STREQUAL "")
    add_custom_target(release
      COMMAND "${CMAKE_COMMAND}" -E echo
        "No release: it needs dpkg (on Debian: apt-get install dpkg)"
      COMMAND "${CMAKE_COMMAND}" -E false VERBATIM)
  else()
    list(JOIN artifacts "|" table)
    add_custom_target(release
      COMMAND "${CMAKE_COMMAND}" ${settings} "-DOUT=${out}" "-DARTIFACTS=${table}"
        -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release-make.cmake"
      COMMENT "The release of ${v}, into ${out}" USES_TERMINAL VERBATIM)
  endif()

  option(STACK_DEMO_CHECK_RELEASE "Add tests that check the release that the release target cut"
    OFF)
  if(NOT STACK_DEMO_CHECK_RELEASE)
    return()
  endif()
  set(expected "")
  foreach(entry IN LISTS artifacts)
    string(REGEX REPLACE "^[^:]*:" "" files "${entry}")
    string(REPLACE "," ";" files "${files}")
    list(APPEND expected ${files})
  endforeach()
  add_test(NAME release.artifacts
    COMMAND "${CMAKE_COMMAND}" -DKIND=artifacts "-DOUT=${out}" "-DEXPECTED=${expected}"
      -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  # The lesson pages' zip against what the package preset's log says it made,
  # without the model answers' pages that changes.txt marks.
  if(STACK_DEMO_PYTHON)
    add_test(NAME release.lesson
      COMMAND "${CMAKE_COMMAND}" -DKIND=lesson "-DOUT=${out}" "-DPYTHON=${STACK_DEMO_PYTHON}"
        "-DLESSONZIP=${PROJECT_SOURCE_DIR}/tools/lessonzip.py"
        "-DARCHIVE=${out}/${name}-${v}-lesson.zip" "-DLOG=${out}.logs/package.log"
        "-DCHANGES=${PROJECT_SOURCE_DIR}/lesson/changes.txt"
        -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  else()
    add_test(NAME release.lesson
      COMMAND "${CMAKE_COMMAND}" -E echo "release.lesson: skipped: ${STACK_DEMO_PYTHON_MISSING}")
    set_tests_properties(release.lesson PROPERTIES SKIP_REGULAR_EXPRESSION "release.lesson: skipped: ")
  endif()
  add_test(NAME release.refusals
    COMMAND "${CMAKE_COMMAND}" -DKIND=refusals ${settings}
      "-DWORK_DIR=${PROJECT_BINARY_DIR}/release-checks"
      "-DCHECK=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release-check.cmake"
      -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  add_test(NAME release.make
    COMMAND "${CMAKE_COMMAND}" -DKIND=make ${settings}
      "-DWORK_DIR=${PROJECT_BINARY_DIR}/release-make-checks"
      "-DMAKE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release-make.cmake"
      -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  set_tests_properties(release.artifacts release.lesson release.refusals release.make PROPERTIES
    TIMEOUT 120)
endfunction()
