# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The release: the release target cuts one (cmake/release-make.cmake), into
# the build folder's stack-demo-VERSION/; with STACK_DEMO_CHECK_RELEASE (the
# release preset) the release.* tests check it, and check the refusals on
# small git checkouts of their own (tests/check_release.cmake).
#
# stack_demo_release(): called by cmake/packaging.cmake, which sets
# CPACK_PACKAGE_CONTACT.
include_guard(GLOBAL)

function(stack_demo_release)
  find_package(Git QUIET)
  set(out "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}")
  set(settings "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DVERSION=${PROJECT_VERSION}"
    "-DPACKAGE=${PROJECT_NAME}" "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" "-DGIT=${GIT_EXECUTABLE}")
  add_custom_target(release
    COMMAND "${CMAKE_COMMAND}" ${settings} "-DOUT=${out}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release-make.cmake"
    COMMENT "The release of ${PROJECT_VERSION}, into ${out}" USES_TERMINAL VERBATIM)

  option(STACK_DEMO_CHECK_RELEASE "Add tests that check the release that the release target cut"
    OFF)
  if(NOT STACK_DEMO_CHECK_RELEASE)
    return()
  endif()
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(v "${PROJECT_VERSION}")
  set(name "${PROJECT_NAME}")
  add_test(NAME release.artifacts
    COMMAND "${CMAKE_COMMAND}" -DKIND=artifacts "-DOUT=${out}"
      "-DEXPECTED=${name}-${v}.tar.gz;${name}_${v}_${deb_arch}.deb;${name}-${v}-Linux-x86_64.tar.gz;${name}-${v}-Linux-aarch64.tar.gz;${name}-${v}-Windows-x86_64.zip"
      -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  add_test(NAME release.refusals
    COMMAND "${CMAKE_COMMAND}" -DKIND=refusals ${settings}
      "-DWORK_DIR=${PROJECT_BINARY_DIR}/release-checks"
      "-DCHECK=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release-check.cmake"
      -P "${PROJECT_SOURCE_DIR}/tests/check_release.cmake")
  set_tests_properties(release.artifacts release.refusals PROPERTIES TIMEOUT 120)
endfunction()
